/*
 * Appends XML to a string the caller owns, and holds both directions of the hex escape form. open
 * leaves its start tag unfinished so that attr can add to it; the next child, text or raw markup
 * writes the pending ">", and close turns it into "/>" instead. The writer keeps no stack of open
 * elements, so callers must call attr right after open and close elements in reverse order under
 * the right names.
 */
#include "core/files/xml_writer.h"

#include "core/support/js_number.h"

namespace vg {
namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "_x" + four hex digits + "_" at `i`.
bool hexEscapeAt(std::string_view text, std::size_t i) {
  // The length test comes first, so the reads up to i + 6 stay inside the text.
  return i + 7 <= text.size() && text[i] == '_' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
         isHex(text[i + 2]) && isHex(text[i + 3]) && isHex(text[i + 4]) && isHex(text[i + 5]) &&
         text[i + 6] == '_';
}

void appendHex4(std::string& out, unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "_x";
  // Takes the digits from the highest down: 0x5F becomes "_x005F_".
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
  out += '_';
}

}  // namespace

// `plain` is where the run not yet copied begins. For "a&b" the "a" is copied at the ampersand,
// "&amp;" follows, and the "b" goes out with the final append.
void appendXmlEscaped(std::string& out, std::string_view text, bool attribute, bool hexForm) {
  // Runs of characters that stand as they are go over at once.
  std::size_t plain = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass here, so UTF-8 sequences stay whole. An underscore ends the run only
    // because it may start something that looks like an escape.
    if (u >= 0x20 && c != '&' && c != '<' && c != '>' && c != '"' && c != '_') continue;
    out.append(text, plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (attribute) {
          out += "&quot;";
        } else {
          out += c;
        }
        break;
      case '\t':
      case '\n':
        // XML readers turn a raw tab or line feed in an attribute into a space; a character
        // reference survives.
        if (attribute) {
          out += c == '\t' ? "&#9;" : "&#10;";
        } else {
          out += c;
        }
        break;
      case '\r':
        out += "&#13;";  // a raw one would reach readers as a line feed
        break;
      default:
        if (u < 0x20) {
          if (hexForm) appendHex4(out, u);
        } else if (hexForm && c == '_' && hexEscapeAt(text, i)) {
          appendHex4(out, '_');  // the underscore itself, so the literal text is not decoded
        } else {
          out += c;
        }
    }
  }
  out.append(text, plain, text.size() - plain);
}

std::string decodeXmlHexEscapes(std::string_view text) {
  if (text.find("_x") == std::string_view::npos && text.find("_X") == std::string_view::npos) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (hexEscapeAt(text, i)) {
      // The digits were checked by hexEscapeAt, so stoul cannot throw, and four of them give at
      // most 0xFFFF, which three UTF-8 bytes can hold. For example, 0xE9 becomes C3 A9.
      const unsigned value =
          static_cast<unsigned>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16));
      if (value < 0x80) {
        out += static_cast<char>(value);
      } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
      } else if (value >= 0xD800 && value <= 0xDFFF) {
        out += "\xEF\xBF\xBD";  // a lone surrogate cannot be held in UTF-8
      } else {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
      }
      // Going past the whole escape keeps decoded text from being decoded again: "_x005F_x0041_"
      // gives "_" and then the plain "x0041_".
      i += 7;
    } else {
      out += text[i++];
    }
  }
  return out;
}

XmlWriter& XmlWriter::open(std::string_view name) {
  endStartTag();
  out_ += '<';
  out_ += name;
  inStartTag_ = true;
  return *this;
}

XmlWriter& XmlWriter::attr(std::string_view name, std::string_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  appendXmlEscaped(out_, value, true);
  out_ += '"';
  return *this;
}

XmlWriter& XmlWriter::attr(std::string_view name, double value) {
  return attr(name, js::numberToString(value));
}

XmlWriter& XmlWriter::attr(std::string_view name, long long value) {
  return attr(name, std::to_string(value));
}

XmlWriter& XmlWriter::text(std::string_view text) {
  // Done even for an empty text, so such an element ends as "<a></a>" and not "<a/>".
  endStartTag();
  appendXmlEscaped(out_, text, false);
  return *this;
}

XmlWriter& XmlWriter::close(std::string_view name) {
  if (inStartTag_) {
    out_ += "/>";
    inStartTag_ = false;
    return *this;
  }
  out_ += "</";
  out_ += name;
  out_ += '>';
  return *this;
}

// Nothing is escaped here, so the caller answers for the markup being well formed.
XmlWriter& XmlWriter::raw(std::string_view markup) {
  endStartTag();
  out_ += markup;
  return *this;
}

void XmlWriter::endStartTag() {
  if (inStartTag_) {
    out_ += '>';
    inStartTag_ = false;
  }
}

}  // namespace vg

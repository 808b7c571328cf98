/*
 * Builds an OpenDocument spreadsheet package in memory from sheets and a table of cell styles.
 * writeOds lets a SheetWriter append each sheet's table XML to one shared content buffer, and the
 * writer asks a shared Styles object for style names as it meets widths, heights and cell styles.
 * Styles collects definitions as a side effect of those requests, so its XML is complete only
 * after the last sheet is written and is then put in front of the body. Number formats pass
 * through odsDataStyle, which tokenizes the format code and returns nothing when a data style
 * cannot express it; the cell then keeps its value and loses just the format.
 */
#include "core/files/ods_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "core/files/foreign_values.h"
#include "core/files/sheet_export.h"
#include "core/files/style_mapping.h"
#include "core/files/workbook_import.h"
#include "core/files/xlsx_writer.h"
#include "core/files/zip_archive.h"
#include "core/formula/reference_syntax.h"
#include "core/model/number_format.h"
#include "core/support/js_number.h"

namespace vg {
namespace {

constexpr std::string_view kXmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
// Goes into both the mimetype entry and the manifest's root entry, which have to agree.
constexpr std::string_view kMime = "application/vnd.oasis.opendocument.spreadsheet";
// Appended directly behind a root element's name, hence the leading space. Both content.xml and
// styles.xml use it, so a prefix used in either must be declared here.
constexpr std::string_view kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\""
    " xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\""
    " office:version=\"1.3\"";
constexpr double kPixelsPerInch = 96;

void attr(std::string& out, std::string_view name, std::string_view value) { appendXmlAttribute(out, name, value); }

// Rounds to four decimals to keep the lengths short: 100 px is 1.041666... inches and comes out as
// "1.0417in".
std::string inches(double px) {
  std::string out;
  js::appendNumber(out, js::mathRound(px / kPixelsPerInch * 10000) / 10000);
  return out + "in";
}

// ---- number formats ----

struct FormatToken {
  // kDate covers time parts as well as dates. kExponent comes only right after kDigits, which lets
  // the writer of the digits look one token ahead for it.
  enum Kind { kLiteral, kDigits, kExponent, kPercent, kText, kCurrency, kDate } kind;
  // A date part is held as one lower-case letter: y, m, d, h or s, with "a" for the AM/PM marker.
  // Whether "m" means month or minutes is left open until the neighbouring tokens are known.
  std::string text;  // literal text, digit pattern, currency symbol, or the date letters
  int count = 0;     // letters of a date part, exponent digits
  int decimals = 0;  // seconds' decimals
  // Set for a bracketed part such as [h], which counts total time instead of wrapping at a day,
  // hour or minute.
  bool elapsed = false;
};

bool isCurrencySymbol(std::string_view s) {
  return s == "$" || s == "\xE2\x82\xAC" || s == "\xC2\xA3" || s == "\xC2\xA5";  // $ € £ ¥
}

size_t utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Reads the code left to right, and the order of the branches decides what a character means. For
// example, "#,##0.00 €" gives digits "#,##0.00", literal " " and currency "€". Returns nothing for
// an unclosed quote or bracket, a trailing backslash, or a part that data styles cannot say, so
// the caller drops the whole format rather than writing half of it.
std::optional<std::vector<FormatToken>> tokenizeFormat(std::string_view code) {
  std::vector<FormatToken> out;
  // Joins neighbouring literals into one token, so that several escaped characters in a row become
  // a single text element.
  auto literal = [&](std::string_view text) {
    if (!out.empty() && out.back().kind == FormatToken::kLiteral) {
      out.back().text += text;
    } else {
      out.push_back({FormatToken::kLiteral, std::string(text)});
    }
  };
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  for (size_t i = 0; i < code.size();) {
    const char c = code[i];
    const char lc = lower(c);
    if (c == '"') {
      const size_t end = code.find('"', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      const std::string_view text = code.substr(i + 1, end - i - 1);
      // A quoted symbol counts as currency just like a bare one, so the format becomes a currency
      // style rather than a number with text beside it.
      if (isCurrencySymbol(text)) {
        out.push_back({FormatToken::kCurrency, std::string(text)});
      } else {
        literal(text);
      }
      i = end + 1;
    } else if (c == '\\') {
      if (i + 1 >= code.size()) return std::nullopt;
      const size_t n = utf8Length(static_cast<unsigned char>(code[i + 1]));
      literal(code.substr(i + 1, n));
      // May step past the end when the last character is cut short; substr clamps its length and
      // the loop condition then ends the scan.
      i += 1 + n;
    } else if (c == '[') {
      const size_t end = code.find(']', i);
      if (end == std::string_view::npos) return std::nullopt;
      const std::string_view inside = code.substr(i + 1, end - i - 1);
      if (inside.starts_with("$")) {
        // Takes what stands between "$" and the first "-": [$€-407] gives "€". In [$-409] that
        // part is empty, so the bracket names a locale alone and yields no token.
        const std::string_view symbol = inside.substr(1, inside.find('-') == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : inside.find('-') - 1);
        if (!symbol.empty()) out.push_back({FormatToken::kCurrency, std::string(symbol)});
      } else if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) {
        FormatToken t{FormatToken::kDate, std::string(1, lower(inside.front()))};
        t.count = static_cast<int>(inside.size());
        t.elapsed = true;
        out.push_back(std::move(t));
      } else {
        return std::nullopt;  // colours and conditions
      }
      // A point starts a digit pattern only when a digit placeholder follows. In "dd.mm.yyyy" the
      // points therefore fall through to the literals at the end.
      i = end + 1;
    } else if (c == '0' || c == '#' || c == '?' || c == ',' || (c == '.' && i + 1 < code.size() &&
                                                                    (code[i + 1] == '0' || code[i + 1] == '#'))) {
      size_t j = i;
      while (j < code.size() && (code[j] == '0' || code[j] == '#' || code[j] == '?' || code[j] == ',' || code[j] == '.'))
        ++j;
      // A point right behind the seconds is their fraction, not a number of its own: for "ss.000"
      // the run ".000" is four long, so decimals becomes 3.
      if (!out.empty() && out.back().kind == FormatToken::kDate && out.back().text == "s" && c == '.') {
        out.back().decimals = static_cast<int>(j - i - 1);
      } else {
        out.push_back({FormatToken::kDigits, std::string(code.substr(i, j - i))});
      }
      // The scan is shared by both cases above, so the fraction of the seconds is consumed here as
      // well.
      i = j;
    } else if ((c == 'E' || c == 'e') && i + 1 < code.size() && (code[i + 1] == '+' || code[i + 1] == '-') &&
               !out.empty() && out.back().kind == FormatToken::kDigits) {
      // Counts the zeros behind the sign: "0.00E+00" gives digits "0.00" and an exponent of 2. An
      // "E" without digits before it ends up at the letter test below and rejects the format.
      size_t j = i + 2;
      while (j < code.size() && code[j] == '0') ++j;
      out.push_back({FormatToken::kExponent, {}, static_cast<int>(j - i - 2)});
      i = j;
    } else if (c == '%') {
      out.push_back({FormatToken::kPercent, "%"});
      ++i;
    } else if (c == '@') {
      out.push_back({FormatToken::kText, "@"});
      ++i;
    } else if (code.substr(i, 5) == "AM/PM" || code.substr(i, 5) == "am/pm") {
      out.push_back({FormatToken::kDate, "a", 5});
      i += 5;
    } else if (code.substr(i, 3) == "A/P" || code.substr(i, 3) == "a/p") {
      out.push_back({FormatToken::kDate, "a", 3});
      i += 3;
    } else if (lc == 'y' || lc == 'm' || lc == 'd' || lc == 'h' || lc == 's') {
      size_t j = i;
      while (j < code.size() && lower(code[j]) == lc) ++j;
      out.push_back({FormatToken::kDate, std::string(1, lc), static_cast<int>(j - i)});
      i = j;
    } else if (c == '_') {
      // The underscore asks for a gap as wide as the character after it. A plain space stands in
      // for the gap and that character is skipped, so "_)" becomes one space.
      literal(" ");
      i += 2;
    } else if (c == '*') {
      i += 2;  // a fill character: nothing to say in a data style
    } else if (std::isalpha(static_cast<unsigned char>(c))) {
      return std::nullopt;  // a letter that means something the data styles cannot say
    } else {
      const size_t n = utf8Length(static_cast<unsigned char>(c));
      const std::string_view ch = code.substr(i, n);
      if (isCurrencySymbol(ch)) {
        out.push_back({FormatToken::kCurrency, std::string(ch)});
      } else {
        literal(ch);
      }
      i += n;
    }
  }
  return out;
}

// <number:number .../> attributes of a digit pattern such as "#,##0.00".
std::optional<std::string> numberElement(const std::string& pattern, std::string_view element) {
  // A "?" pads with spaces, which these elements have no attribute for. This is also where a
  // fraction such as "# ?/?" stops, as its question marks arrive in digit tokens of their own.
  if (pattern.find('?') != std::string::npos || pattern.find('/') != std::string::npos) return std::nullopt;
  const size_t point = pattern.find('.');
  const std::string integer = pattern.substr(0, point);
  const std::string decimals = point == std::string::npos ? std::string() : pattern.substr(point + 1);
  // Turns down a second point, and also a comma behind the decimals as in "0.00,", which would
  // scale the number.
  if (decimals.find_first_not_of("0#") != std::string::npos) return std::nullopt;
  // Commas after the last digit scale by thousands, which a data style cannot say.
  if (!integer.empty() && integer.back() == ',') return std::nullopt;
  // Zeros are digits that must show and "#" are optional ones. "#,##0.00" gives one integer digit
  // at least, grouping, and two decimals of which two are required; "0.0#" gives two decimals of
  // which one is required.
  const auto zeros = std::count(integer.begin(), integer.end(), '0');
  const bool grouping = integer.find(',') != std::string::npos;
  const auto minDecimals = std::count(decimals.begin(), decimals.end(), '0');
  std::string out = "<number:";
  out += element;
  out += " number:decimal-places=\"" + std::to_string(decimals.size()) + "\"";
  out += " number:min-decimal-places=\"" + std::to_string(minDecimals) + "\"";
  out += " number:min-integer-digits=\"" + std::to_string(zeros) + "\"";
  if (grouping) out += " number:grouping=\"true\"";
  // The tag is left open on purpose: the caller may add the exponent attribute before closing it.
  return out;
}

void textElement(std::string& out, std::string_view text) {
  out += "<number:text>";
  appendXmlText(out, text);
  out += "</number:text>";
}

// The formula as OpenFormula, newer functions under the prefix other office programs read them by (the
// ones OpenFormula itself defines keep their plain names).
std::string openFormulaText(std::string_view formula) {
  const std::string prefixed = a1ToOpenFormula(addFormulaPrefixes(formula));
  // The names include the opening bracket so that a longer name beginning with the same letters
  // does not match. They must be in upper case, since the comparison below raises only the
  // formula's letters.
  static constexpr std::string_view kPlainInOpenFormula[] = {"IFNA(", "XOR(", "DAYS(", "ISOWEEKNUM("};
  std::string out;
  out.reserve(prefixed.size() + 16);
  bool inString = false;
  for (size_t i = 0; i < prefixed.size();) {
    // Text inside quotes is copied untouched. A doubled quote within a string flips the flag twice
    // and so leaves it as it was.
    if (prefixed[i] == '"') inString = !inString;
    if (!inString) {
      size_t skip = 0;
      // The longer prefix is tested first; otherwise "_xlws." would stay behind in the name.
      // "_xlfn._xlws.FILTER(" becomes "COM.MICROSOFT.FILTER(", while "_xlfn.XOR(" becomes "XOR(".
      if (prefixed.compare(i, 12, "_xlfn._xlws.") == 0) {
        skip = 12;
      } else if (prefixed.compare(i, 6, "_xlfn.") == 0) {
        skip = 6;
      }
      if (skip) {
        const std::string_view rest = std::string_view(prefixed).substr(i + skip);
        bool plain = false;
        for (std::string_view name : kPlainInOpenFormula) {
          plain = plain || (rest.size() >= name.size() && std::equal(name.begin(), name.end(), rest.begin(), [](char a, char b) {
                              return a == std::toupper(static_cast<unsigned char>(b));
                            }));
        }
        if (!plain) out += "COM.MICROSOFT.";
        // Skips the prefix alone; the function name is copied by the following rounds of the loop.
        i += skip;
        continue;
      }
    }
    out += prefixed[i++];
  }
  return out;
}

}  // namespace

// Gives a complete data style element carrying the given name, or nothing when the code is empty,
// General, has several sections or holds something that cannot be carried over. Callers must treat
// nothing as a normal outcome.
std::optional<std::string> odsDataStyle(std::string_view code, std::string_view name) {
  // This code has three sections, so it must be recognised before the section count below turns it
  // away.
  if (code == "\"TRUE\";\"TRUE\";\"FALSE\"") {
    std::string out = "<number:boolean-style";
    attr(out, "style:name", name);
    return out + "><number:boolean/></number:boolean-style>";
  }
  if (code.empty() || code == "General" || splitFormatSections(code).size() != 1) return std::nullopt;
  const auto tokens = tokenizeFormat(code);
  if (!tokens) return std::nullopt;
  bool digits = false, percent = false, currency = false, text = false, date = false, dayPart = false,
       elapsed = false;
  for (const auto& t : *tokens) {
    digits |= t.kind == FormatToken::kDigits;
    percent |= t.kind == FormatToken::kPercent;
    currency |= t.kind == FormatToken::kCurrency;
    text |= t.kind == FormatToken::kText;
    if (t.kind == FormatToken::kDate) {
      date = true;
      // "m" is left out here because it may mean minutes; the loop below settles that.
      dayPart |= t.text == "y" || t.text == "d";
      elapsed |= t.elapsed;
    }
  }
  // A data style has one kind, so date parts cannot stand beside digits, percent, currency or "@",
  // nor "@" beside numbers. Literals may go with any of them.
  if ((date && (digits || percent || currency || text)) || (text && (digits || percent || currency))) return std::nullopt;
  // Percent wins over currency when a code has both; the symbol is still written in the body.
  std::string kind = text      ? "text-style"
                     : date    ? "date-style"
                     : percent ? "percentage-style"
                     : currency ? "currency-style"
                                : "number-style";
  std::string body;
  if (date) {
    // "m" is minutes after hours or before seconds, otherwise the month.
    bool anyMonthYearDay = dayPart;
    for (size_t i = 0; i < tokens->size(); ++i) {
      const FormatToken& t = (*tokens)[i];
      if (t.kind == FormatToken::kLiteral) {
        textElement(body, t.text);
        continue;
      }
      const bool isLong = t.count >= 2;
      if (t.text == "y") {
        body += std::string("<number:year") + (t.count > 2 ? " number:style=\"long\"" : "") + "/>";
      } else if (t.text == "d") {
        // Three letters or more name the weekday, fewer give the day of the month: "ddd" is the
        // short weekday, "dddd" the long one, "dd" the two-digit day.
        if (t.count >= 3) {
          body += std::string("<number:day-of-week") + (t.count > 3 ? " number:style=\"long\"" : "") + "/>";
        } else {
          body += std::string("<number:day") + (isLong ? " number:style=\"long\"" : "") + "/>";
        }
      } else if (t.text == "h") {
        body += std::string("<number:hours") + (isLong ? " number:style=\"long\"" : "") + "/>";
      } else if (t.text == "s") {
        body += std::string("<number:seconds") + (isLong ? " number:style=\"long\"" : "");
        if (t.decimals > 0) body += " number:decimal-places=\"" + std::to_string(std::min(t.decimals, 9)) + "\"";
        body += "/>";
      } else if (t.text == "a") {
        body += "<number:am-pm/>";
      } else if (t.text == "m") {
        // Finds the letter of the nearest date token in the given direction, stepping over
        // literals, or an empty string at either end. In "d/m/yyyy h:mm" the first m has d and y
        // beside it and is a month; the second has h before it and means minutes.
        auto neighbour = [&](int step) -> std::string {
          for (int64_t j = static_cast<int64_t>(i) + step; j >= 0 && j < static_cast<int64_t>(tokens->size()); j += step) {
            if ((*tokens)[static_cast<size_t>(j)].kind == FormatToken::kDate) return (*tokens)[static_cast<size_t>(j)].text;
          }
          return {};
        };
        const bool minutes = t.elapsed || neighbour(-1) == "h" || neighbour(1) == "s";
        if (minutes) {
          body += std::string("<number:minutes") + (isLong ? " number:style=\"long\"" : "") + "/>";
        } else {
          anyMonthYearDay = true;
          // "mmmm" is the full month name, "mmm" the short one, "mm" the two-digit number and "m"
          // the plain number.
          body += std::string("<number:month") + (t.count >= 4 ? " number:style=\"long\" number:textual=\"true\""
                                                  : t.count == 3 ? " number:textual=\"true\""
                                                  : isLong       ? " number:style=\"long\""
                                                                 : "") +
                  "/>";
        }
      }
    }
    if (!anyMonthYearDay) kind = "time-style";
  } else {
    for (const auto& t : *tokens) {
      switch (t.kind) {
        case FormatToken::kLiteral:
          textElement(body, t.text);
          break;
        case FormatToken::kPercent:
          textElement(body, "%");
          break;
        case FormatToken::kCurrency:
          body += "<number:currency-symbol>";
          appendXmlText(body, t.text);
          body += "</number:currency-symbol>";
          break;
        case FormatToken::kText:
          body += "<number:text-content/>";
          break;
        case FormatToken::kDigits: {
          // Looks at the following token through its address, which works because the tokens lie
          // side by side in a vector; the test against the last one keeps it inside.
          const bool scientific = &t != &tokens->back() && (&t + 1)->kind == FormatToken::kExponent;
          auto element = numberElement(t.text, scientific ? "scientific-number" : "number");
          // One digit pattern that cannot be expressed gives up the whole format, including the
          // parts already in body.
          if (!element) return std::nullopt;
          body += *element;
          if (scientific) body += " number:min-exponent-digits=\"" + std::to_string((&t + 1)->count) + "\"";
          body += "/>";
          break;
        }
        // Already written as an attribute of the digits before it.
        case FormatToken::kExponent:
          break;
        // Not reached, since this branch runs only when no token is a date part; it keeps the
        // switch complete.
        case FormatToken::kDate:
          return std::nullopt;
      }
    }
  }
  std::string out = "<number:" + kind;
  attr(out, "style:name", name);
  // Without this a reader would wrap the hours at a day, so that a day and a half under [h] would
  // show 12 instead of 36.
  if (elapsed) out += " number:truncate-on-overflow=\"false\"";
  out += ">" + body + "</number:" + kind + ">";
  return out;
}

namespace {

// The automatic styles of content.xml: one per distinct width, height and cell style in use.
class Styles {
 public:
  explicit Styles(const std::vector<CellStyle>& styles) : styles_(styles) {}

  std::string column(double px) { return sized(columns_, px, "co"); }
  std::string row(double px) { return sized(rows_, px, "ro"); }
  // The style name of a style index; empty for none.
  const std::string& cell(const std::optional<int32_t>& index) {
    static const std::string kNone;
    if (!index || *index < 0 || static_cast<size_t>(*index) >= styles_.size()) return kNone;
    // The entry is inserted before add runs, because add numbers the style by the size of the map:
    // the first one is "ce1".
    auto [it, fresh] = cells_.try_emplace(*index);
    if (fresh) it->second = add(styles_[static_cast<size_t>(*index)]);
    return it->second;
  }
  bool isDate(const std::optional<int32_t>& index) const { return format(index) && isDateTimeFormat(*format(index)); }
  // Reads the code from the style as given, so the caller can still tell dates and percentages
  // apart when odsDataStyle turned that code down.
  const std::optional<std::string>& format(const std::optional<int32_t>& index) const {
    static const std::optional<std::string> kNone;
    if (!index || *index < 0 || static_cast<size_t>(*index) >= styles_.size()) return kNone;
    return styles_[static_cast<size_t>(*index)].numberFormat;
  }

  // Call this after the last cell has been written; names handed out later would have no
  // definition. Widths and heights come out in order of size, not of their numbers, which does no
  // harm as they are found by name.
  std::string xml() const {
    std::string out;
    for (const auto& [px, name] : columns_) {
      out += "<style:style style:name=\"" + name + "\" style:family=\"table-column\"><style:table-column-properties";
      out += " style:column-width=\"" + inches(px) + "\"/></style:style>";
    }
    for (const auto& [px, name] : rows_) {
      out += "<style:style style:name=\"" + name + "\" style:family=\"table-row\"><style:table-row-properties";
      out += " style:row-height=\"" + inches(px) + "\" style:use-optimal-row-height=\"false\"/></style:style>";
    }
    for (const std::string& d : dataStyles_) out += d;
    out += cellXml_;
    return out;
  }

 private:
  // Numbers a new size by the map's count after insertion: the first width is "co1", the second
  // "co2", and a repeated width gets its earlier name back. Entries are not removed, so the names
  // stay unique.
  static std::string sized(std::map<double, std::string>& map, double px, std::string_view prefix) {
    auto [it, fresh] = map.try_emplace(px);
    if (fresh) it->second = std::string(prefix) + std::to_string(map.size());
    return it->second;
  }
  // Styles other than thick, dashed and dotted become a thin solid line, and a missing colour
  // becomes black. The colour is written behind a "#", so it must come without one.
  static std::string border(const std::optional<RawBorderSide>& side) {
    if (!side) return {};
    std::string out = side->style == "thick" ? "2.49pt solid" : side->style == "dashed" ? "0.74pt dashed"
                      : side->style == "dotted"                                         ? "0.74pt dotted"
                                                                                        : "0.74pt solid";
    out += " #" + side->color.value_or("000000");
    return out;
  }
  std::string add(const CellStyle& style) {
    const RawStyle raw = cellStyleToXlsx(style);
    const std::string name = "ce" + std::to_string(cells_.size());
    std::string x = "<style:style";
    attr(x, "style:name", name);
    x += " style:family=\"table-cell\" style:parent-style-name=\"Default\"";
    if (raw.numFmt) {
      // A code that cannot be expressed stays in the map with an empty name, so it is tried once
      // and not again for the next cell style that has it.
      auto [it, fresh] = dataNames_.try_emplace(*raw.numFmt);
      if (fresh) {
        // Codes that were turned down count too, so numbers may be left out: if the first code
        // fails, the second becomes "N2".
        const std::string dataName = "N" + std::to_string(dataNames_.size());
        if (auto d = odsDataStyle(*raw.numFmt, dataName)) {
          it->second = dataName;
          dataStyles_.push_back(std::move(*d));
        }
      }
      if (!it->second.empty()) attr(x, "style:data-style-name", it->second);
    }
    x += '>';
    // Attributes are gathered by group because each group needs its own element: vertical
    // alignment belongs to the cell, horizontal alignment to the paragraph. The elements follow
    // the order cell, paragraph, text, and an empty group is left out.
    std::string cell;
    if (raw.fill && raw.fill->fgColor) attr(cell, "fo:background-color", "#" + *raw.fill->fgColor);
    if (raw.border) {
      if (auto b = border(raw.border->top); !b.empty()) attr(cell, "fo:border-top", b);
      if (auto b = border(raw.border->right); !b.empty()) attr(cell, "fo:border-right", b);
      if (auto b = border(raw.border->bottom); !b.empty()) attr(cell, "fo:border-bottom", b);
      if (auto b = border(raw.border->left); !b.empty()) attr(cell, "fo:border-left", b);
    }
    std::string paragraph;
    if (raw.alignment) {
      if (raw.alignment->wrapText) attr(cell, "fo:wrap-option", "wrap");
      if (raw.alignment->vertical) {
        attr(cell, "style:vertical-align", *raw.alignment->vertical == "center" ? "middle" : *raw.alignment->vertical);
      }
      if (raw.alignment->horizontal) {
        const std::string& h = *raw.alignment->horizontal;
        // Tells the reader to use the alignment given below rather than the one that follows from
        // the type of the value.
        attr(cell, "style:text-align-source", "fix");
        attr(paragraph, "fo:text-align", h == "left" ? "start" : h == "right" ? "end" : h);
      }
    }
    if (!cell.empty()) x += "<style:table-cell-properties" + cell + "/>";
    if (!paragraph.empty()) x += "<style:paragraph-properties" + paragraph + "/>";
    if (raw.font) {
      std::string t;
      const RawFont& f = *raw.font;
      if (f.bold) t += " fo:font-weight=\"bold\"";
      if (f.italic) t += " fo:font-style=\"italic\"";
      if (f.underline) t += " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\" style:text-underline-color=\"font-color\"";
      if (f.strike) t += " style:text-line-through-style=\"solid\"";
      if (f.sz) {
        std::string size;
        js::appendNumber(size, *f.sz);
        attr(t, "fo:font-size", size + "pt");
      }
      if (f.name) attr(t, "fo:font-family", *f.name);
      if (f.color) attr(t, "fo:color", "#" + *f.color);
      if (!t.empty()) x += "<style:text-properties" + t + "/>";
    }
    x += "</style:style>";
    cellXml_ += x;
    return name;
  }

  // Held by reference, so the caller's vector must outlive this object.
  const std::vector<CellStyle>& styles_;
  std::map<double, std::string> columns_, rows_;
  std::unordered_map<int32_t, std::string> cells_;
  // Maps a format code to the name of its data style, empty when there is none.
  std::unordered_map<std::string, std::string> dataNames_;
  std::vector<std::string> dataStyles_;
  std::string cellXml_;
};

// A text as paragraphs: a line break starts a paragraph, runs of spaces and tabs are spelled out.
void appendParagraphs(std::string& out, std::string_view text) {
  out += "<text:p>";
  size_t plain = 0;  // the start of the characters not yet written
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\n' && c != '\t' && c != ' ') continue;
    // Readers collapse runs of spaces and drop them at the start of a paragraph. A single space
    // inside a text can stay as it is; a leading, last or repeated one needs an element. "a   b"
    // becomes "a", a plain space, an element for two spaces, and "b".
    if (c == ' ' && !(i == 0 || text[i - 1] == ' ' || text[i - 1] == '\n' || i + 1 == text.size())) continue;
    appendXmlText(out, text.substr(plain, i - plain));
    if (c == '\n') {
      out += "</text:p><text:p>";
    } else if (c == '\t') {
      out += "<text:tab/>";
    } else {
      size_t j = i;
      while (j < text.size() && text[j] == ' ') ++j;
      out += j - i == 1 ? "<text:s/>" : "<text:s text:c=\"" + std::to_string(j - i) + "\"/>";
      // Stops on the last space of the run, since the loop itself steps forward by one.
      i = j - 1;
    }
    plain = i + 1;
  }
  appendXmlText(out, text.substr(plain));
  out += "</text:p>";
}

// Writes one sheet as a table. Cells and rows carry no position of their own in this format; a
// reader counts the elements before them, so gaps have to be written too, as repeated empty
// elements. It keeps references to the shared Styles and the output buffer and owns neither.
class SheetWriter {
 public:
  SheetWriter(const Sheet& sheet, Styles& styles, std::string& out) : sheet_(sheet), styles_(styles), out_(out) {}

  void write() {
    // The loops below pass over these cells once with a moving index, so they rely on them being
    // in order of row and, within a row, of column.
    const SheetCells cells = sheetCells(sheet_);
    std::vector<MergedRange> merges = sheet_.mergedCells ? *sheet_.mergedCells : std::vector<MergedRange>{};
    // In order of their first row, the merges can be taken up one after another while the rows
    // advance.
    std::sort(merges.begin(), merges.end(), [](const MergedRange& a, const MergedRange& b) { return a.startRow < b.startRow; });
    int32_t lastRow = cells.lastRow, lastCol = cells.lastCol;
    for (const MergedRange& m : merges) {
      lastRow = std::max(lastRow, m.endRow);
      lastCol = std::max(lastCol, m.endCol);
    }
    // Rows and columns that have a size but no cells must be written too, or their size would be
    // lost. This relies on the last key being the highest index.
    if (!sheet_.rows.empty()) lastRow = std::max(lastRow, sheet_.rows.rbegin()->first);
    if (!sheet_.columns.empty()) lastCol = std::max(lastCol, sheet_.columns.rbegin()->first);

    out_ += "<table:table";
    attr(out_, "table:name", sheet_.name);
    out_ += '>';
    // Columns: runs of the same width share one element.
    for (int32_t col = 0; col <= lastCol;) {
      // A column without an entry gives no width, which compares equal to another such column, so
      // these share an element too. Widths of 80, 80 and none give one element repeated twice and
      // one without a style.
      auto width = [&](int32_t c) -> std::optional<double> {
        auto it = sheet_.columns.find(c);
        return it == sheet_.columns.end() ? std::nullopt : std::optional<double>(it->second.width);
      };
      const auto w = width(col);
      int32_t end = col + 1;
      while (end <= lastCol && width(end) == w) ++end;
      out_ += "<table:table-column";
      if (w) attr(out_, "table:style-name", styles_.column(*w));
      if (end - col > 1) out_ += " table:number-columns-repeated=\"" + std::to_string(end - col) + "\"";
      out_ += "/>";
      col = end;
    }
    if (lastCol < 0) out_ += "<table:table-column/>";

    size_t next = 0, nextMerge = 0;
    // The merges that reach into the current row; writeRow and covers look at no others.
    std::vector<MergedRange> active;
    for (int32_t row = 0; row <= lastRow;) {
      std::erase_if(active, [&](const MergedRange& m) { return m.endRow < row; });
      while (nextMerge < merges.size() && merges[nextMerge].startRow <= row) active.push_back(merges[nextMerge++]);
      // The cells from first up to next belong to this row; next then points at the first cell of
      // a later row.
      const size_t first = next;
      while (next < cells.cells.size() && cells.cells[next].row == row) ++next;
      auto height = [&](int32_t r) -> std::optional<double> {
        auto it = sheet_.rows.find(r);
        return it == sheet_.rows.end() ? std::nullopt : std::optional<double>(it->second.height);
      };
      const auto h = height(row);
      if (first == next && active.empty()) {
        // Empty rows of one height share one element, up to the next cell or merge.
        int32_t end = row + 1;
        // Stopping at the next merge's first row matters as much as stopping at the next cell,
        // since a merge may hold no cells. With row 3 empty, the next cell in row 10 and equal
        // heights, rows 3 to 9 become one element repeated 7 times.
        const int32_t stop = std::min(next < cells.cells.size() ? cells.cells[next].row : lastRow + 1,
                                      nextMerge < merges.size() ? merges[nextMerge].startRow : lastRow + 1);
        while (end < stop && height(end) == h) ++end;
        openRow(h, end - row);
        out_ += "<table:table-cell/></table:table-row>";
        row = end;
        continue;
      }
      openRow(h, 1);
      writeRow(row, cells, first, next, active);
      out_ += "</table:table-row>";
      ++row;
    }
    if (lastRow < 0) out_ += "<table:table-row><table:table-cell/></table:table-row>";
    out_ += "</table:table>";
  }

 private:
  void openRow(const std::optional<double>& height, int32_t repeat) {
    out_ += "<table:table-row";
    if (height) attr(out_, "table:style-name", styles_.row(*height));
    if (repeat > 1) out_ += " table:number-rows-repeated=\"" + std::to_string(repeat) + "\"";
    out_ += '>';
  }

  // Tests the columns only, so the merge must already be known to reach into this row. The top
  // left cell is not covered, as it carries the spans.
  static bool covers(const MergedRange& m, int32_t row, int32_t col) {
    return col >= m.startCol && col <= m.endCol && !(row == m.startRow && col == m.startCol);
  }

  void writeRow(int32_t row, const SheetCells& cells, size_t first, size_t last, const std::vector<MergedRange>& active) {
    // The row ends at its last cell or at the right edge of the widest active merge, whichever is
    // further; columns behind that are not written.
    int32_t end = first < last ? cells.cells[last - 1].col : -1;
    for (const MergedRange& m : active) end = std::max(end, m.endCol);
    size_t at = first;
    for (int32_t col = 0; col <= end;) {
      const MergedRange* master = nullptr;
      bool covered = false;
      for (const MergedRange& m : active) {
        if (m.startRow == row && m.startCol == col) master = &m;
        covered = covered || covers(m, row, col);
      }
      if (at < last && cells.cells[at].col == col) {
        // A cell hidden under a merge is still written with its content, as a covered cell.
        writeCell(cells.cells[at], cells, master, covered);
        ++at;
        ++col;
        continue;
      }
      // The merge's top left corner has no cell of its own, but the spans must be written or the
      // merge would be lost.
      if (master) {
        writeSpans(master, true);
        ++col;
        continue;
      }
      // A gap: empty cells (covered or not) up to the next cell or merge edge.
      int32_t stop = at < last ? cells.cells[at].col : end + 1;
      for (const MergedRange& m : active) {
        // These are the columns where being covered can change: the merge's first column, the one
        // behind its corner, and the one after its end. Between them the state is constant, so one
        // repeated element will do. For an empty merge over columns 1 to 3, its first row gives
        // one plain cell, the corner, and a covered cell repeated twice.
        for (int32_t edge : {m.startCol, m.startCol + 1, m.endCol + 1}) {
          if (edge > col && edge < stop) stop = edge;
        }
      }
      out_ += covered ? "<table:covered-table-cell" : "<table:table-cell";
      if (stop - col > 1) out_ += " table:number-columns-repeated=\"" + std::to_string(stop - col) + "\"";
      out_ += "/>";
      col = stop;
    }
  }

  void writeSpans(const MergedRange* m, bool closed) {
    out_ += "<table:table-cell";
    spanAttrs(m);
    out_ += closed ? "/>" : "";
  }
  void spanAttrs(const MergedRange* m) {
    // Lets writeCell pass on its master without testing whether there is one.
    if (!m) return;
    out_ += " table:number-columns-spanned=\"" + std::to_string(m->endCol - m->startCol + 1) + "\"";
    out_ += " table:number-rows-spanned=\"" + std::to_string(m->endRow - m->startRow + 1) + "\"";
  }

  void writeCell(const ExportCell& e, const SheetCells& cells, const MergedRange* master, bool covered) {
    const Cell& cell = *e.cell;
    // Asking for the name also registers the style, so this has to happen before Styles writes its
    // XML.
    const std::string& style = styles_.cell(cell.styleIndex());
    out_ += covered ? "<table:covered-table-cell" : "<table:table-cell";
    if (!style.empty()) attr(out_, "table:style-name", style);
    if (!covered) spanAttrs(master);
    if (cell.hasFormula()) {
      attr(out_, "table:formula", openFormulaText(*cell.formula()));
      if (auto it = cells.spills.find(packKey(e.row, e.col)); it != cells.spills.end()) {
        // The spill area is given as a size, with this cell as its top left corner: a formula in
        // column 2 that spills to column 4 spans 3 columns.
        out_ += " table:number-matrix-columns-spanned=\"" + std::to_string(it->second.lastCol - e.col + 1) + "\"";
        out_ += " table:number-matrix-rows-spanned=\"" + std::to_string(it->second.lastRow - e.row + 1) + "\"";
      }
    }
    // The value is written beside a formula as well, so a reader has a result to show without
    // calculating.
    const CellValue& shown = cell.shownValue();
    std::string_view paragraph;
    if (const double* n = shown.ifNumber()) {
      const bool date = styles_.isDate(cell.styleIndex());
      const double v = exportedNumber(*n, date);
      std::string number;
      js::appendNumber(number, v);
      const std::optional<std::string>& code = styles_.format(cell.styleIndex());
      // A calendar date needs a day or year in the format and a serial of at least 1; a smaller
      // serial is only a part of a day and goes out as a time. Reading code is fine here because
      // isDate is true only when there is a format.
      if (date && std::isfinite(v) && isDateFormat(*code) && code->find_first_of("yYdD") != std::string::npos && v >= 1) {
        attr(out_, "office:value-type", "date");
        attr(out_, "office:date-value", isoDateTimeFromSerial(v));
      } else if (date && std::isfinite(v)) {
        attr(out_, "office:value-type", "time");
        attr(out_, "office:time-value", durationFromDays(v));
      } else if (code && code->find('%') != std::string::npos) {
        // The value is not scaled: 0.5 is written as 0.5 and the percentage type makes it show as
        // 50%.
        attr(out_, "office:value-type", "percentage");
        attr(out_, "office:value", number);
      } else if (std::isfinite(v)) {
        attr(out_, "office:value-type", "float");
        attr(out_, "office:value", number);
      }
      // Readers show numbers and booleans from their values; only texts need a paragraph.
    } else if (const bool* b = shown.ifBool()) {
      attr(out_, "office:value-type", "boolean");
      attr(out_, "office:boolean-value", *b ? "true" : "false");
    } else if (const std::string* t = shown.ifText(); t && !t->empty()) {
      attr(out_, "office:value-type", "string");
      paragraph = *t;  // the cell outlives the writing
    }
    if (paragraph.empty()) {
      out_ += "/>";
      return;
    }
    out_ += '>';
    appendParagraphs(out_, paragraph);
    // Must match the element name chosen at the top from the same flag.
    out_ += covered ? "</table:covered-table-cell>" : "</table:table-cell>";
  }

  const Sheet& sheet_;
  Styles& styles_;
  std::string& out_;
};

}  // namespace

std::string writeOds(const std::vector<Sheet>& sheets, const std::vector<CellStyle>& styles) {
  if (sheets.empty()) throw std::runtime_error("The workbook has no sheets.");
  // One object serves all the sheets, so equal styles are shared between them and a name means the
  // same thing throughout the document.
  Styles table(styles);
  // The body is written first, since it names the automatic styles; what comes before it then moves in
  // front of it within the same buffer. The room is generous: pages never written cost nothing.
  std::string content;
  size_t cells = 0;
  for (const Sheet& sheet : sheets) cells += sheet.cells.size();
  // A hint for the size, not a limit: 1000 cells reserve 193,536 bytes, and longer content makes
  // the string grow as usual.
  content.reserve(cells * 128 + 65536);
  for (const Sheet& sheet : sheets) SheetWriter(sheet, table, content).write();

  std::string head(kXmlHead);
  head += "<office:document-content";
  head += kNamespaces;
  head += "><office:automatic-styles>";
  // Has to stay behind the loop over the sheets, which is what fills the table.
  head += table.xml();
  head += "</office:automatic-styles><office:body><office:spreadsheet>";
  content.insert(0, head);
  content += "</office:spreadsheet></office:body></office:document-content>";

  // Defines "Default", the parent named by the cell styles in content.xml.
  std::string stylesXml(kXmlHead);
  stylesXml += "<office:document-styles";
  stylesXml += kNamespaces;
  stylesXml +=
      "><office:styles><style:style style:name=\"Default\" style:family=\"table-cell\"/></office:styles>"
      "</office:document-styles>";

  // Lists the package's files. A file added to the archive below needs an entry here as well.
  std::string manifest(kXmlHead);
  manifest +=
      "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
      "manifest:version=\"1.3\">"
      "<manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.3\" manifest:media-type=\"";
  manifest += kMime;
  manifest +=
      "\"/><manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
      "<manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>"
      "</manifest:manifest>";

  ZipWriter zip;
  zip.add("mimetype", std::string(kMime), false);  // first and stored, so the type shows at a fixed place
  zip.add("META-INF/manifest.xml", std::move(manifest));
  zip.add("styles.xml", std::move(stylesXml));
  // The content is moved, not copied, as it can be by far the largest string here; it must not be
  // used after this.
  zip.add("content.xml", std::move(content));
  return zip.finish();
}

}  // namespace vg

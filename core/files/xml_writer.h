// A small XML writer for the parts of foreign workbooks: elements, attributes and text appended to one
// growing string, with the escapes XML needs. Characters XML 1.0 cannot carry at all (control
// characters other than tab, line feed and carriage return) are written in the "_xHHHH_" form
// spreadsheet files use, and a literal "_xHHHH_" in a text is guarded the same way, so a reader that
// decodes the form gets the text back exactly.
#pragma once

#include <string>
#include <string_view>

namespace vg {

class XmlWriter {
 public:
  explicit XmlWriter(std::string& out) : out_(out) {}
  // Opens a start tag; attributes may follow until the tag is closed by a child, text or end.
  XmlWriter& open(std::string_view name);
  XmlWriter& attr(std::string_view name, std::string_view value);
  XmlWriter& attr(std::string_view name, double value);
  XmlWriter& attr(std::string_view name, long long value);
  XmlWriter& attr(std::string_view name, int value) { return attr(name, static_cast<long long>(value)); }
  XmlWriter& text(std::string_view text);
  // Closes the innermost open element (as an empty element when nothing was written inside).
  XmlWriter& close(std::string_view name);
  // Raw markup, written as it is.
  XmlWriter& raw(std::string_view markup);

 private:
  void endStartTag();
  std::string& out_;
  bool inStartTag_ = false;
};

// Escapes for text content and attribute values. With `hexForm`, the "_xHHHH_" form carries characters
// XML cannot hold (formats that do not decode it leave it false: those characters are then left out).
void appendXmlEscaped(std::string& out, std::string_view text, bool attribute, bool hexForm = true);
// Decodes the "_xHHHH_" form of a text read from a part.
std::string decodeXmlHexEscapes(std::string_view text);

}  // namespace vg

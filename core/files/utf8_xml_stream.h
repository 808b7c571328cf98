// Streaming XML reading for big UTF-8 parts (an OpenDocument content.xml runs to hundreds of megabytes),
// at several times the speed of XmlStream and with the same contract: the same events for the same
// document (local names, decoded attribute values with the line ends and white space of attribute values
// normalized, texts in pieces, namespace declarations not attributes), the same refusals (a document type
// declaration, nesting deeper than kMaxXmlDepth) and the same error texts for a document that is not
// well-formed. A document that declares another encoding than UTF-8, or starts with a UTF-16 byte order
// mark, is handed whole to XmlStream.
//
// Known difference: names outside ASCII are checked against the name characters of XML 1.0 fifth edition
// (XmlStream's parser keeps the older, narrower table); neither accepts characters beyond the BMP in names.
//
// Not thread-safe; one stream per part.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/files/xml_stream.h"

namespace vg {

class Utf8XmlStream {
 public:
  // `part` names the document in errors.
  Utf8XmlStream(XmlHandler& handler, std::string part);
  ~Utf8XmlStream();
  Utf8XmlStream(const Utf8XmlStream&) = delete;
  Utf8XmlStream& operator=(const Utf8XmlStream&) = delete;
  // Parses the next piece; `last` ends the document. Throws XmlError naming the part and the line; an
  // exception a handler throws passes through unchanged. Events are delivered in document order before
  // an error found further on.
  void feed(std::string_view piece, bool last = false);
  void finish() { feed({}, true); }
  // Bytes of the document before the event being handled.
  uint64_t position() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vg

// Streaming XML reading over expat for the parts of foreign workbooks. Elements and attributes are
// reported by their local names (whatever prefix a file gives them), texts in pieces as they arrive;
// namespace declarations are not attributes. Files are untrusted: a document type declaration (and with it every entity definition) is
// refused, and so is nesting deeper than kMaxXmlDepth.
//
// Not thread-safe; one stream per part.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vg {

inline constexpr int kMaxXmlDepth = 256;

class XmlError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The attributes of one start tag: local names and decoded values.
class XmlAttributes {
 public:
  explicit XmlAttributes(const char** pairs) : pairs_(pairs) {}
  // The value of the attribute with this local name, or nothing.
  const char* find(std::string_view name) const;
  std::string_view get(std::string_view name) const {
    const char* v = find(name);
    return v ? std::string_view(v) : std::string_view();
  }
  // Calls f(local name, value) for each attribute, in the order of the tag: one pass for a handler that
  // wants many of them.
  template <class F>
  void each(F&& f) const {
    for (const char** p = pairs_; *p; p += 2) {
      if (!declaresNamespace(p[0])) f(localNameOf(p[0]), std::string_view(p[1]));
    }
  }
  static std::string_view localNameOf(const char* name);
  static bool declaresNamespace(const char* name);

 private:
  const char** pairs_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void start(std::string_view name, const XmlAttributes& attributes) = 0;
  virtual void end(std::string_view name) = 0;
  // Character data, possibly in several pieces per text.
  virtual void text(std::string_view piece) {}
};

class XmlStream {
 public:
  // `part` names the document in errors.
  XmlStream(XmlHandler& handler, std::string part);
  ~XmlStream();
  XmlStream(const XmlStream&) = delete;
  XmlStream& operator=(const XmlStream&) = delete;
  // Parses the next piece; `last` ends the document. Throws XmlError naming the part; an exception a
  // handler throws passes through unchanged.
  void feed(std::string_view piece, bool last = false);
  void finish() { feed({}, true); }
  // The namespace of the document's root element, once it has started ("" when it has none).
  const std::string& rootNamespace() const;
  // Bytes of the document before the event being handled (for a handler that wants to know how far
  // through the document it is).
  uint64_t position() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Parses a whole document held in memory.
void parseXml(XmlHandler& handler, std::string_view document, std::string part);

}  // namespace vg

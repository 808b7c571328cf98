/*
 * Runs expat over a document in pieces and passes its tags and texts to an XmlHandler. feed gives
 * bytes to the parser, whose static callbacks find their Impl through the user data and forward
 * events through guarded. Expat is C code that exceptions must not cross, so a handler's exception
 * or a refusal is stored, the parser is stopped, and feed throws once XML_Parse has returned.
 * Neither record is ever cleared, so a stream that failed this way stays failed.
 */
#include "core/files/xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

namespace vg {
namespace {

// Names are read as written ("table:table-cell"); a name's local part follows its last colon. Parsing
// without expat's namespace processing spares building "uri + local name" for every tag and attribute,
// which is most of the cost of a big part whose names all carry prefixes.
std::string_view localName(const char* name) {
  // One pass finds both ends: for "table:table-cell" local stops after the colon and p at the
  // terminator, giving 10 characters. The view points into the parser's own name, so a handler
  // must copy what it wants to keep.
  const char* local = name;
  const char* p = name;
  for (; *p; ++p) {
    if (*p == ':') local = p + 1;
  }
  return std::string_view(local, static_cast<std::size_t>(p - local));
}

// Namespace declarations are attributes to the parser; they are no attributes of the element.
bool isNamespaceDeclaration(const char* name) {
  // The sixth character decides: "xmlns" and "xmlns:r" are declarations, "xmlnsfoo" is an ordinary
  // attribute.
  return name[0] == 'x' && std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':');
}

// Expat feeds at most an int's worth at once.
constexpr std::size_t kMaxFeed = 1 << 30;

}  // namespace

std::string_view XmlAttributes::localNameOf(const char* name) { return localName(name); }

bool XmlAttributes::declaresNamespace(const char* name) { return isNamespaceDeclaration(name); }

const char* XmlAttributes::find(std::string_view name) const {
  // The array alternates names and values and ends with a null name. Without the declaration
  // check, a search for "r" would match "xmlns:r". When two prefixes share a local name, the first
  // in the tag is returned.
  for (const char** p = pairs_; *p; p += 2) {
    if (localName(p[0]) == name && !isNamespaceDeclaration(p[0])) return p[1];
  }
  return nullptr;
}

// Expat keeps the raw address of this object as its user data, so it lives on the heap and must
// not move while the parser exists.
struct XmlStream::Impl {
  XML_Parser parser = nullptr;
  XmlHandler& handler;
  std::string part;
  // Elements open now; the root counts as 1.
  int depth = 0;
  std::string rootNamespace;
  std::string refusal;
  std::exception_ptr thrown;

  Impl(XmlHandler& h, std::string p) : handler(h), part(std::move(p)) {}
  ~Impl() {
    if (parser) XML_ParserFree(parser);
  }

  void stop(std::string why) {
    // The first cause wins, as expat may still deliver an event after being told to stop.
    // XML_FALSE makes the stop final rather than a pause.
    if (refusal.empty() && !thrown) refusal = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }
  template <class F>
  void guarded(F&& f) {
    // Keeps such late events from a handler that has already thrown or whose document was refused.
    if (thrown || !refusal.empty()) return;
    try {
      f();
    } catch (...) {
      thrown = std::current_exception();
      XML_StopParser(parser, XML_FALSE);
    }
  }

  // The namespace the root element's prefix (or the default namespace) is bound to on that element.
  static std::string namespaceOf(const char* name, const XML_Char** attributes) {
    const char* colon = std::strchr(name, ':');
    // For "x:workbook" the attribute wanted is "xmlns:x", for plain "workbook" it is "xmlns".
    const std::string wanted =
        colon ? "xmlns:" + std::string(name, static_cast<std::size_t>(colon - name)) : std::string("xmlns");
    for (const XML_Char** p = attributes; *p; p += 2) {
      if (wanted == p[0]) return p[1];
    }
    return {};
  }

  static void onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* self = static_cast<Impl*>(data);
    // Depth 256 still passes and 257 is refused. The count is kept outside guarded, here and in
    // onEnd, so it stays balanced whatever the handler does.
    if (++self->depth > kMaxXmlDepth) {
      self->stop("elements nested too deeply");
      return;
    }
    // Set before the handler runs, so it can ask for the root namespace while handling the root's
    // start.
    if (self->depth == 1) self->rootNamespace = namespaceOf(name, attributes);
    self->guarded([&] { self->handler.start(localName(name), XmlAttributes(attributes)); });
  }
  static void onEnd(void* data, const XML_Char* name) {
    auto* self = static_cast<Impl*>(data);
    --self->depth;
    self->guarded([&] { self->handler.end(localName(name)); });
  }
  static void onText(void* data, const XML_Char* text, int length) {
    auto* self = static_cast<Impl*>(data);
    self->guarded([&] { self->handler.text(std::string_view(text, static_cast<std::size_t>(length))); });
  }
  static void onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
    static_cast<Impl*>(data)->stop("document type declarations are not allowed");
  }
  static void onEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                       const XML_Char*, const XML_Char*, const XML_Char*) {
    static_cast<Impl*>(data)->stop("entity declarations are not allowed");
  }
};

XmlStream::XmlStream(XmlHandler& handler, std::string part)
    : impl_(std::make_unique<Impl>(handler, std::move(part))) {
  // A null encoding leaves the choice to the document's own declaration, with UTF-8 as the
  // default.
  impl_->parser = XML_ParserCreate(nullptr);
  if (!impl_->parser) throw std::bad_alloc();
  XML_SetUserData(impl_->parser, impl_.get());
  XML_SetElementHandler(impl_->parser, &Impl::onStart, &Impl::onEnd);
  XML_SetCharacterDataHandler(impl_->parser, &Impl::onText);
  XML_SetStartDoctypeDeclHandler(impl_->parser, &Impl::onDoctype);
  XML_SetEntityDeclHandler(impl_->parser, &Impl::onEntity);
  XML_SetParamEntityParsing(impl_->parser, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlStream::~XmlStream() = default;

const std::string& XmlStream::rootNamespace() const { return impl_->rootNamespace; }

uint64_t XmlStream::position() const {
  const XML_Index at = XML_GetCurrentByteIndex(impl_->parser);
  return at < 0 ? 0 : static_cast<uint64_t>(at);
}

void XmlStream::feed(std::string_view piece, bool last) {
  // The body runs at least once, because finish() sends an empty piece that must still reach expat
  // to end the document.
  do {
    const std::size_t n = std::min(piece.size(), kMaxFeed);
    // Only the last slice of the last piece ends the document: 2.5 GiB goes in as 1, 1 and 0.5
    // GiB, and only the third is final.
    const bool final = last && n == piece.size();
    const XML_Status status = XML_Parse(impl_->parser, piece.data(), static_cast<int>(n), final);
    // The stored causes come before the status, since a stopped parser also reports an error, but
    // one that says only that parsing was aborted.
    if (impl_->thrown) std::rethrow_exception(impl_->thrown);
    if (!impl_->refusal.empty()) throw XmlError(impl_->part + ": " + impl_->refusal);
    if (status != XML_STATUS_OK) {
      throw XmlError(impl_->part + ": " + XML_ErrorString(XML_GetErrorCode(impl_->parser)) + " at line " +
                     std::to_string(XML_GetCurrentLineNumber(impl_->parser)));
    }
    piece.remove_prefix(n);
  } while (!piece.empty());
}

void parseXml(XmlHandler& handler, std::string_view document, std::string part) {
  XmlStream stream(handler, std::move(part));
  stream.feed(document, true);
}

}  // namespace vg

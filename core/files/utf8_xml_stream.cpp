#include "core/files/utf8_xml_stream.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vg {
namespace {

// Byte classes of the scanner.
constexpr uint8_t kNameStart = 1;  // an ASCII byte that may start a name
constexpr uint8_t kNameChar = 2;   // an ASCII byte that may go on a name
constexpr uint8_t kSpace = 4;
// Ends the plain run of a text: markup, a reference, a carriage return (line ends are normalized), "]" (of
// a stray "]]>"), control bytes and the bytes of characters past ASCII (checked one by one).
constexpr uint8_t kTextStop = 8;
// The same for an attribute value: quotes, "<", a reference, every white space but the space (normalized
// to spaces), control bytes and bytes past ASCII.
constexpr uint8_t kValueStop = 16;

constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    uint8_t v = 0;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':') v |= kNameStart | kNameChar;
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') v |= kNameChar;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') v |= kSpace;
    if (c < 0x20 || c >= 0x80) v |= kValueStop;
    if ((c < 0x20 && c != '\t' && c != '\n') || c >= 0x80) v |= kTextStop;
    if (c == '<' || c == '&' || c == ']') v |= kTextStop;
    if (c == '<' || c == '&' || c == '"' || c == '\'') v |= kValueStop;
    t[static_cast<size_t>(c)] = v;
  }
  return t;
}
constexpr std::array<uint8_t, 256> kClasses = makeClasses();

inline uint8_t classOf(char c) { return kClasses[static_cast<unsigned char>(c)]; }
inline bool isSpace(char c) { return classOf(c) & kSpace; }

// The scans below find the first byte of a class in a buffer that has such a byte before its end (the
// NUL padding parse() adds, at least) and kPadding readable bytes past that: blocks of 16 bytes at a time
// where the processor has SSE2.
constexpr size_t kPadding = 16;

#if defined(__SSE2__)
inline __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i inRange(__m128i v, char low, char high) {
  return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(low - 1))),
                       _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(high + 1))));
}
inline int firstSet(int mask) { return __builtin_ctz(static_cast<unsigned>(mask)); }
// Bytes below 0x20 and from 0x80 (negative as signed bytes).
inline __m128i controlOrHigh(__m128i v) { return _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)); }
inline __m128i equal(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
#endif

// Past the ASCII name characters at p.
inline char* skipNameChars(char* p) {
#if defined(__SSE2__)
  for (;; p += 16) {
    const __m128i v = load(p);
    const __m128i name = _mm_or_si128(
        _mm_or_si128(inRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z'), inRange(v, '0', ':')),
        _mm_or_si128(inRange(v, '-', '.'), equal(v, '_')));
    const int other = ~_mm_movemask_epi8(name) & 0xFFFF;
    if (other) return p + firstSet(other);
  }
#else
  while (classOf(*p) & kNameChar) ++p;
  return p;
#endif
}

// Up to the first byte of the class `stop` (kTextStop or kValueStop).
template <uint8_t kStop>
inline char* skipUntil(char* p) {
#if defined(__SSE2__)
  for (;;) {
    const __m128i v = load(p);
    __m128i hit = _mm_or_si128(controlOrHigh(v), _mm_or_si128(equal(v, '<'), equal(v, '&')));
    if constexpr (kStop == kTextStop) {
      hit = _mm_or_si128(hit, equal(v, ']'));
    } else {
      hit = _mm_or_si128(hit, _mm_or_si128(equal(v, '"'), equal(v, '\'')));
    }
    const int mask = _mm_movemask_epi8(hit);
    if (!mask) {
      p += 16;
      continue;
    }
    p += firstSet(mask);
    // A tab or a line feed goes on a text.
    if (classOf(*p) & kStop) return p;
    ++p;
  }
#else
  while (!(classOf(*p) & kStop)) ++p;
  return p;
#endif
}

bool isXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Name characters past ASCII (those of XML 1.0 fifth edition within the BMP).
bool isNameCodePoint(uint32_t c, bool first) {
  if ((c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
      (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || c == 0x200C || c == 0x200D ||
      (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
      (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD))
    return true;
  return !first && (c == 0xB7 || (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040);
}

// The length of the UTF-8 character at p, its code point in `cp`: 0 when the bytes end before its lead
// byte says it ends, -1 when it is no UTF-8 or no XML character.
int decodeChar(const char* p, const char* end, uint32_t& cp) {
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  const unsigned lead = s[0];
  int n;
  uint32_t least;
  if (lead < 0x80) {
    cp = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, cp = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, cp = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, cp = lead & 0x07, least = 0x10000;
  } else {
    return -1;
  }
  if (end - p < n) return 0;
  for (int i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80) return -1;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if (cp < least || !isXmlChar(cp)) return -1;
  return n;
}

char* putUtf8(char* w, uint32_t cp) {
  if (cp < 0x80) {
    *w++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *w++ = static_cast<char>(0xC0 | (cp >> 6));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *w++ = static_cast<char>(0xE0 | (cp >> 12));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *w++ = static_cast<char>(0xF0 | (cp >> 18));
    *w++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *w++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return w;
}

int digitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view localName(const char* begin, const char* end) {
  const char* local = end;
  while (local > begin && local[-1] != ':') --local;
  return std::string_view(local, static_cast<size_t>(end - local));
}

// Line breaks between b and e as the parser counts lines: "\r\n", "\r" and "\n" are one each. `afterCr`:
// the byte before b was a carriage return.
uint64_t lineBreaks(const char* b, const char* e, bool afterCr) {
  uint64_t n = 0;
  for (const char* p = b; p < e && (p = static_cast<const char*>(std::memchr(p, '\n', e - p))); ++p) ++n;
  for (const char* p = b; p < e && (p = static_cast<const char*>(std::memchr(p, '\r', e - p))); ++p) {
    if (p + 1 == e || p[1] != '\n') ++n;
  }
  if (afterCr && b < e && *b == '\n') --n;
  return n;
}

// An XML declaration this scanner reads itself: version 1.0, UTF-8 if it names an encoding, and nothing
// out of the ordinary. Anything else goes to expat, which reads other encodings and words the errors.
bool isPlainDeclaration(std::string_view d) {
  std::vector<std::pair<std::string_view, std::string_view>> pseudo;
  size_t i = 5;  // past "<?xml"
  for (;;) {
    const size_t spaced = i;
    while (i < d.size() && isSpace(d[i])) ++i;
    if (d.substr(i) == "?>") break;
    if (i == spaced || pseudo.size() == 3) return false;
    const size_t key = i;
    while (i < d.size() && std::isalpha(static_cast<unsigned char>(d[i]))) ++i;
    const std::string_view name = d.substr(key, i - key);
    while (i < d.size() && isSpace(d[i])) ++i;
    if (i == d.size() || d[i] != '=') return false;
    ++i;
    while (i < d.size() && isSpace(d[i])) ++i;
    if (i == d.size() || (d[i] != '"' && d[i] != '\'')) return false;
    const size_t close = d.find(d[i], i + 1);
    if (close == std::string_view::npos) return false;
    pseudo.emplace_back(name, d.substr(i + 1, close - i - 1));
    i = close + 1;
  }
  size_t k = 0;
  if (k == pseudo.size() || pseudo[k].first != "version" || pseudo[k].second != "1.0") return false;
  ++k;
  if (k < pseudo.size() && pseudo[k].first == "encoding") {
    const std::string_view e = pseudo[k].second;
    if (e.size() != 5 || (e[0] | 0x20) != 'u' || (e[1] | 0x20) != 't' || (e[2] | 0x20) != 'f' ||
        e[3] != '-' || e[4] != '8')
      return false;
    ++k;
  }
  if (k < pseudo.size() && pseudo[k].first == "standalone" &&
      (pseudo[k].second == "yes" || pseudo[k].second == "no"))
    ++k;
  return k == pseudo.size();
}

constexpr uint32_t kUnknownEntity = 0xFFFFFFFF;

}  // namespace

struct Utf8XmlStream::Impl {
  struct Attribute {
    char* name;
    char* nameEnd;
    char* value;
    char* valueEnd;
    bool plain;  // nothing to decode or normalize
  };
  enum class Phase { kProlog, kContent, kEpilog };

  XmlHandler& handler;
  std::string part;
  std::unique_ptr<XmlStream> expat;  // the document is not plain UTF-8
  bool decided = false;
  bool last = false;
  // Bytes not parsed yet start at `pos`; the bytes before buf[0] are dropped.
  std::string buf;
  size_t pos = 0;
  uint64_t dropped = 0, droppedLines = 0;
  bool droppedEndsInCr = false;
  // Line breaks that decoding in place took out of the buffer (or put in, when negative).
  int64_t lineShift = 0;
  // An unfinished token is parsed again only once the buffer holds this many bytes (twice what it had),
  // so a token spread over many pieces costs linear time.
  size_t retryAt = 0;
  size_t token = 0;           // where the token being handled starts in buf
  bool partialChar = false;   // the bytes end inside a character of the token being scanned
  bool textEndsInCr = false;  // the document ends in a text whose last byte was a carriage return
  Phase phase = Phase::kProlog;
  // Names of the open elements, end to end.
  std::string open;
  std::vector<size_t> openStarts;
  std::vector<Attribute> attributes;
  std::vector<const char*> pairs;
  std::unordered_set<std::string_view> seen;

  Impl(XmlHandler& h, std::string p) : handler(h), part(std::move(p)) {}

  [[noreturn]] void fail(XML_Error code, const char* at) {
    uint64_t line = 1 + droppedLines + lineBreaks(buf.data(), at, droppedEndsInCr) + lineShift;
    // The parser leaves a carriage return that ends the root's text uncounted.
    if (code == XML_ERROR_NO_ELEMENTS && textEndsInCr) --line;
    throw XmlError(part + ": " + XML_ErrorString(code) + " at line " + std::to_string(line));
  }
  [[noreturn]] void refuse(std::string_view why) { throw XmlError(part + ": " + std::string(why)); }

  void feed(std::string_view piece, bool final) {
    if (expat) {
      expat->feed(piece, final);
      return;
    }
    drop();
    buf.append(piece);
    last = final;
    if (!decided && !decide()) return;
    if (expat) return;
    if (!final && buf.size() < retryAt) return;
    parse();
  }

  void drop() {
    if (pos == 0) return;
    droppedLines += lineBreaks(buf.data(), buf.data() + pos, droppedEndsInCr) + lineShift;
    lineShift = 0;
    droppedEndsInCr = buf[pos - 1] == '\r';
    dropped += pos;
    buf.erase(0, pos);
    pos = 0;
  }

  // Reads the start of the document: a byte order mark and an XML declaration.
  bool decide() {
    if (buf.size() < 64 && !last) return false;
    const auto* s = reinterpret_cast<const unsigned char*>(buf.data());
    size_t start = 0;
    if (buf.size() >= 3 && s[0] == 0xEF && s[1] == 0xBB && s[2] == 0xBF) {
      start = 3;
    } else if (!buf.empty() && (s[0] == 0 || s[0] == 0xFE || s[0] == 0xFF || (buf.size() > 1 && s[1] == 0))) {
      handOver();
      return false;
    }
    const std::string_view rest = std::string_view(buf).substr(start);
    if (rest.substr(0, 5) == "<?xml" && (rest.size() == 5 || !(classOf(rest[5]) & kNameChar))) {
      const size_t close = rest.find("?>");
      if (close == std::string_view::npos) {
        if (!last && rest.size() < 4096) return false;
        handOver();
        return false;
      }
      if (!isPlainDeclaration(rest.substr(0, close + 2))) {
        handOver();
        return false;
      }
      start += close + 2;
    }
    pos = start;
    decided = true;
    return true;
  }

  void handOver() {
    decided = true;
    expat = std::make_unique<XmlStream>(handler, part);
    const std::string held = std::move(buf);
    buf.clear();
    expat->feed(held, last);
  }

  void parse() {
    retryAt = 0;  // set again below when a token is left unfinished
    buf.append(kPadding, '\0');
    char* const b = buf.data();
    char* const end = b + buf.size() - kPadding;
    char* p = b + pos;
    while (p < end) {
      token = static_cast<size_t>(p - b);
      partialChar = false;
      char* next = phase != Phase::kContent ? outside(p, end) : *p == '<' ? markup(p, end) : text(p, end);
      if (!next) {
        if (last) fail(partialChar ? XML_ERROR_PARTIAL_CHAR : XML_ERROR_UNCLOSED_TOKEN, p);
        retryAt = 2 * static_cast<size_t>(end - p);
        break;
      }
      p = next;
    }
    buf.resize(buf.size() - kPadding);
    pos = static_cast<size_t>(p - b);
    if (last && p == end && phase != Phase::kEpilog) fail(XML_ERROR_NO_ELEMENTS, end);
  }

  // Past the name at q; an error when none starts there; `lim` when the bytes end inside it. `lim` is no
  // name character (the end of the buffer, where std::string keeps a NUL, or a delimiter), so the scan
  // stops there by itself.
  char* name(char* q, char* lim) {
    if (classOf(*q) & kNameStart) {
      ++q;
    } else if (static_cast<unsigned char>(*q) < 0x80) {
      if (q == lim) return lim;
      fail(XML_ERROR_INVALID_TOKEN, q);
    } else if (!(q = nameCharacter(q, lim, true))) {
      return lim;
    }
    for (;;) {
      q = skipNameChars(q);
      if (static_cast<unsigned char>(*q) < 0x80) return q;
      char* const next = nameCharacter(q, lim, false);
      if (!next) return lim;
      if (next == q) return q;
      q = next;
    }
  }

  // Past the name character beyond ASCII at q; q itself when there is none (an error when it must start
  // the name); nullptr when the bytes end inside it.
  char* nameCharacter(char* q, char* lim, bool first) {
    uint32_t cp;
    const int n = decodeChar(q, lim, cp);
    if (n == 0) {
      partialChar = true;
      return nullptr;
    }
    if (n > 0 && isNameCodePoint(cp, first)) return q + n;
    if (first) fail(XML_ERROR_INVALID_TOKEN, q);
    return q;
  }

  // Past the one character at q, which must be one in a comment, instruction or section; nullptr when the
  // bytes end inside it.
  char* character(char* q, char* end) {
    const unsigned char c = static_cast<unsigned char>(*q);
    if (c >= 0x20 && c < 0x80) return q + 1;
    if (c < 0x20) {
      if (c == '\t' || c == '\n' || c == '\r') return q + 1;
      fail(XML_ERROR_INVALID_TOKEN, q);
    }
    uint32_t cp;
    const int n = decodeChar(q, end, cp);
    if (n == 0) {
      partialChar = true;
      return nullptr;
    }
    if (n < 0) fail(XML_ERROR_INVALID_TOKEN, q);
    return q + n;
  }

  // Checks the reference at amp and returns the byte after it, or nullptr when `lim` comes first. `cp`:
  // the character, kUnknownEntity for an entity other than the predefined five.
  char* reference(char* amp, char* lim, uint32_t& cp, bool& numeric) {
    char* q = amp + 1;
    if (q == lim) return nullptr;
    numeric = *q == '#';
    if (numeric) {
      if (++q == lim) return nullptr;
      const bool hex = *q == 'x';
      if (hex && ++q == lim) return nullptr;
      char* const digits = q;
      uint32_t v = 0;
      for (int d; q < lim && (d = digitValue(*q, hex)) >= 0; ++q) {
        v = std::min<uint32_t>(v * (hex ? 16 : 10) + static_cast<uint32_t>(d), 0x110000);
      }
      if (q == lim) return nullptr;
      if (q == digits || *q != ';') fail(XML_ERROR_INVALID_TOKEN, q);
      cp = v;
      return q + 1;
    }
    char* const e = name(q, lim);
    if (e == lim) return nullptr;
    if (*e != ';') fail(XML_ERROR_INVALID_TOKEN, e);
    const std::string_view n(q, static_cast<size_t>(e - q));
    cp = n == "lt"     ? '<'
         : n == "gt"   ? '>'
         : n == "amp"  ? '&'
         : n == "quot" ? '"'
         : n == "apos" ? '\''
                       : kUnknownEntity;
    return e + 1;
  }

  // Character data up to the next markup.
  char* text(char* p, char* end) {
    char* const s = p;
    p = skipUntil<kTextStop>(p);
    if (*p == '<') {
      handler.text(std::string_view(s, static_cast<size_t>(p - s)));
      return p;
    }
    // Something to decode or check, once the text is whole: first checked (errors count lines over the
    // bytes as they came), then decoded in place.
    char* lt = static_cast<char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
    if (!lt) {
      if (!last) return nullptr;
      lt = end;
    }
    textRun<false>(p, lt, end);
    textEndsInCr = lt == end && lt[-1] == '\r';
    const uint64_t breaks = lineBreaks(p, lt, false);
    char* const w = textRun<true>(p, lt, end);
    settle(w, lt, p, breaks);
    if (w > s) handler.text(std::string_view(s, static_cast<size_t>(w - s)));
    return lt;
  }

  // Checks the run of text [r, lt) or, with kWrite, decodes it from r on (once checked) and returns the
  // end of what it wrote.
  template <bool kWrite>
  char* textRun(char* r, char* lt, char* end) {
    char* w = r;
    while (r < lt) {
      const char c = *r;
      if (!(classOf(c) & kTextStop)) {
        if constexpr (kWrite) *w++ = c;
        ++r;
      } else if (c == '&') {
        uint32_t cp;
        bool numeric;
        char* const after = reference(r, lt, cp, numeric);
        if (!after) {
          if (lt != end) fail(XML_ERROR_INVALID_TOKEN, lt);
          fail(partialChar ? XML_ERROR_PARTIAL_CHAR : XML_ERROR_UNCLOSED_TOKEN, r);
        }
        if (cp == kUnknownEntity) fail(XML_ERROR_UNDEFINED_ENTITY, r);
        if (numeric && !isXmlChar(cp)) fail(XML_ERROR_BAD_CHAR_REF, r);
        if constexpr (kWrite) w = putUtf8(w, cp);
        r = after;
      } else if (c == '\r') {
        if constexpr (kWrite) *w++ = '\n';
        if (++r < lt && *r == '\n') ++r;
      } else if (c == ']') {
        if (lt - r >= 3 && r[1] == ']' && r[2] == '>') fail(XML_ERROR_INVALID_TOKEN, r + 2);
        if constexpr (kWrite) *w++ = c;
        ++r;
      } else if (static_cast<unsigned char>(c) < 0x80) {
        fail(XML_ERROR_INVALID_TOKEN, r);
      } else {
        uint32_t cp;
        const int n = decodeChar(r, lt, cp);
        if (n <= 0) fail(n == 0 && lt == end ? XML_ERROR_PARTIAL_CHAR : XML_ERROR_INVALID_TOKEN, r);
        if constexpr (kWrite) {
          for (int i = 0; i < n; ++i) *w++ = r[i];
        }
        r += n;
      }
    }
    return w;
  }

  // After [from, to) was rewritten in place up to w: blanks the rest, so that no stale line break stays,
  // and keeps the count of line breaks the rewrite took away (`breaks` were there before).
  void settle(char* w, char* to, char* from, uint64_t breaks) {
    std::memset(w, ' ', static_cast<size_t>(to - w));
    lineShift += static_cast<int64_t>(breaks) - static_cast<int64_t>(lineBreaks(from, to, false));
  }

  char* markup(char* p, char* end) {
    if (p + 1 == end) return nullptr;
    switch (p[1]) {
      case '/':
        return endTag(p, end);
      case '?':
        return instruction(p, end);
      case '!':
        return declaration(p, end);
      default:
        return startTag(p, end);
    }
  }

  // Outside the root element: white space, comments and instructions, then the root's start tag.
  char* outside(char* p, char* end) {
    if (isSpace(*p)) {
      while (p < end && isSpace(*p)) ++p;
      return p;
    }
    if (*p != '<') return stray(p, end);
    if (p + 1 == end) return nullptr;
    if (p[1] == '?') return instruction(p, end);
    if (p[1] == '!') return declaration(p, end);
    if (phase == Phase::kEpilog) {
      if (static_cast<unsigned char>(p[1]) < 0x80 && !(classOf(p[1]) & kNameStart))
        fail(XML_ERROR_INVALID_TOKEN, p + 1);
      fail(XML_ERROR_JUNK_AFTER_DOC_ELEMENT, p);
    }
    return startTag(p, end);
  }

  // Something other than markup outside the root, refused the way the parser words it. What would be a
  // token of a declaration (a literal, a name, punctuation) is a syntax error before the root and junk
  // after it; anything else is no token at all.
  char* stray(char* p, char* end) {
    const XML_Error misplaced = phase == Phase::kEpilog ? XML_ERROR_JUNK_AFTER_DOC_ELEMENT : XML_ERROR_SYNTAX;
    const char c = *p;
    if (c == '\'' || c == '"') {
      char* const close = static_cast<char*>(std::memchr(p + 1, c, static_cast<size_t>(end - p - 1)));
      if (!close || (close + 1 == end && !last)) return nullptr;
      if (close + 1 < end && !isSpace(close[1]) && close[1] != '>') fail(XML_ERROR_INVALID_TOKEN, close + 1);
      fail(misplaced, p);
    }
    if (c == ']' || c == '[' || c == '>' || c == '%' || c == '(' || c == ')' || c == '|' || c == ',')
      fail(misplaced, p);
    if (c == '#') fail(XML_ERROR_INVALID_TOKEN, p + 1);
    char* q = p;
    while (q < end) {
      if (static_cast<unsigned char>(*q) < 0x80) {
        if (!(classOf(*q) & kNameChar)) break;
        ++q;
        continue;
      }
      uint32_t cp;
      const int n = decodeChar(q, end, cp);
      if (n == 0) {
        partialChar = true;
        return nullptr;
      }
      if (n < 0 || !isNameCodePoint(cp, false)) break;
      q += n;
    }
    if (q == p) fail(XML_ERROR_INVALID_TOKEN, p);
    if (q == end && !last) return nullptr;
    if (q == end || isSpace(*q) || std::string_view(">)|,[%+*?").find(*q) != std::string_view::npos)
      fail(misplaced, p);
    fail(XML_ERROR_INVALID_TOKEN, q);
  }

  char* startTag(char* p, char* end) {
    char* const tagName = p + 1;
    char* q = name(tagName, end);
    if (q == end) return nullptr;
    char* const tagNameEnd = q;
    attributes.clear();
    bool empty = false;
    // No line break in the tag (only spaces between its parts, no value to decode): nothing to recount.
    bool plainTag = true;
    auto skipSpaces = [&] {
      for (; isSpace(*q); ++q) plainTag = plainTag && *q == ' ';
    };
    for (;;) {
      if (*q == '>') {
        ++q;
        break;
      }
      if (*q == '/') {
        if (q + 1 == end) return nullptr;
        if (q[1] != '>') fail(XML_ERROR_INVALID_TOKEN, q + 1);
        q += 2;
        empty = true;
        break;
      }
      if (!isSpace(*q)) fail(XML_ERROR_INVALID_TOKEN, q);
      skipSpaces();
      if (q == end) return nullptr;
      if (*q == '>' || *q == '/') continue;
      Attribute a;
      a.name = q;
      q = name(q, end);
      if (q == end) return nullptr;
      a.nameEnd = q;
      skipSpaces();
      if (q == end) return nullptr;
      if (*q != '=') fail(XML_ERROR_INVALID_TOKEN, q);
      ++q;
      skipSpaces();
      if (q == end) return nullptr;
      if (*q != '"' && *q != '\'') fail(XML_ERROR_INVALID_TOKEN, q);
      const char quote = *q++;
      a.value = q;
      a.plain = true;
      for (;;) {
        q = skipUntil<kValueStop>(q);
        if (q == end) return nullptr;
        const char c = *q;
        if (c == quote) break;
        if (c == '"' || c == '\'') {
          ++q;
          continue;
        }
        if (c == '<') fail(XML_ERROR_INVALID_TOKEN, q);
        a.plain = false;
        if (c == '&') {
          uint32_t cp;
          bool numeric;
          q = reference(q, end, cp, numeric);
          if (!q) return nullptr;
        } else if (c == '\t' || c == '\n' || c == '\r') {
          ++q;
        } else if (static_cast<unsigned char>(c) < 0x80) {
          fail(XML_ERROR_INVALID_TOKEN, q);
        } else {
          uint32_t cp;
          const int n = decodeChar(q, end, cp);
          if (n == 0) {
            partialChar = true;
            return nullptr;
          }
          if (n < 0) fail(XML_ERROR_INVALID_TOKEN, q);
          q += n;
        }
      }
      plainTag = plainTag && a.plain;
      a.valueEnd = q++;
      attributes.push_back(a);
      if (q == end) return nullptr;
    }

    // The tag is whole: its attributes are checked in order as the parser checks them, then decoded in
    // place (a value only ever shrinks) and ended with a NUL where its closing quote was.
    if (attributes.size() > 16) seen.clear();
    for (size_t i = 0; i < attributes.size(); ++i) {
      const Attribute& a = attributes[i];
      const std::string_view an(a.name, static_cast<size_t>(a.nameEnd - a.name));
      if (attributes.size() <= 16) {
        for (size_t j = 0; j < i; ++j) {
          if (std::string_view(attributes[j].name,
                               static_cast<size_t>(attributes[j].nameEnd - attributes[j].name)) == an)
            fail(XML_ERROR_DUPLICATE_ATTRIBUTE, a.name);
        }
      } else if (!seen.insert(an).second) {
        fail(XML_ERROR_DUPLICATE_ATTRIBUTE, a.name);
      }
      if (!a.plain) checkValue(a, p);
    }
    const uint64_t breaks = plainTag ? 0 : lineBreaks(p, q, false);
    pairs.clear();
    for (Attribute& a : attributes) {
      if (!a.plain) {
        char* const w = decodeValue(a);
        std::memset(w, ' ', static_cast<size_t>(a.valueEnd - w));
        a.valueEnd = w;
      }
      *a.nameEnd = '\0';
      *a.valueEnd = '\0';
      pairs.push_back(a.name);
      pairs.push_back(a.value);
    }
    pairs.push_back(nullptr);
    if (!plainTag) lineShift += static_cast<int64_t>(breaks) - static_cast<int64_t>(lineBreaks(p, q, false));
    if (openStarts.size() >= static_cast<size_t>(kMaxXmlDepth)) refuse("elements nested too deeply");
    const std::string_view local = localName(tagName, tagNameEnd);
    if (phase == Phase::kProlog) phase = Phase::kContent;
    if (empty) {
      handler.start(local, XmlAttributes(pairs.data()));
      handler.end(local);
      if (openStarts.empty()) phase = Phase::kEpilog;
    } else {
      openStarts.push_back(open.size());
      open.append(tagName, static_cast<size_t>(tagNameEnd - tagName));
      handler.start(local, XmlAttributes(pairs.data()));
    }
    return q;
  }

  // The references of a whole attribute value name known characters.
  void checkValue(const Attribute& a, char* tag) {
    for (char* r = a.value;
         (r = static_cast<char*>(std::memchr(r, '&', static_cast<size_t>(a.valueEnd - r))));) {
      uint32_t cp;
      bool numeric;
      char* const after = reference(r, a.valueEnd, cp, numeric);
      if (cp == kUnknownEntity) fail(XML_ERROR_UNDEFINED_ENTITY, tag);
      if (numeric && !isXmlChar(cp)) fail(XML_ERROR_BAD_CHAR_REF, r);
      r = after;
    }
  }

  // Decodes the references of a checked attribute value and normalizes its white space, in place; returns
  // its new end.
  char* decodeValue(const Attribute& a) {
    char* w = a.value;
    char* r = a.value;
    while (r < a.valueEnd) {
      const char c = *r;
      if (c == '&') {
        uint32_t cp;
        bool numeric;
        char* const after = reference(r, a.valueEnd, cp, numeric);
        w = putUtf8(w, cp);
        r = after;
      } else if (c == '\r') {
        *w++ = ' ';
        if (++r < a.valueEnd && *r == '\n') ++r;
      } else if (c == '\t' || c == '\n') {
        *w++ = ' ';
        ++r;
      } else {
        *w++ = *r++;
      }
    }
    return w;
  }

  char* endTag(char* p, char* end) {
    char* const tagName = p + 2;
    // Mostly the name of the open element, which was checked when it started.
    const std::string_view expected =
        openStarts.empty() ? std::string_view() : std::string_view(open).substr(openStarts.back());
    char* q = tagName + expected.size();
    if (openStarts.empty() || q >= end || std::memcmp(tagName, expected.data(), expected.size()) != 0 ||
        (classOf(*q) & kNameChar) || static_cast<unsigned char>(*q) >= 0x80) {
      q = name(tagName, end);
      if (q == end) return nullptr;
    }
    char* const tagNameEnd = q;
    while (q < end && isSpace(*q)) ++q;
    if (q == end) return nullptr;
    if (*q != '>') fail(XML_ERROR_INVALID_TOKEN, q);
    const std::string_view closing(tagName, static_cast<size_t>(tagNameEnd - tagName));
    if (openStarts.empty() || std::string_view(open).substr(openStarts.back()) != closing)
      fail(XML_ERROR_TAG_MISMATCH, p);
    open.resize(openStarts.back());
    openStarts.pop_back();
    handler.end(localName(tagName, tagNameEnd));
    if (openStarts.empty()) phase = Phase::kEpilog;
    return q + 1;
  }

  // A processing instruction, skipped.
  char* instruction(char* p, char* end) {
    char* const target = p + 2;
    char* q = name(target, end);
    if (q == end) return nullptr;
    char* const targetEnd = q;
    char* after = nullptr;
    if (*q == '?') {
      if (q + 1 == end) return nullptr;
      if (q[1] != '>') fail(XML_ERROR_INVALID_TOKEN, q + 1);
      after = q + 2;
    } else {
      if (!isSpace(*q)) fail(XML_ERROR_INVALID_TOKEN, q);
      for (++q; !after;) {
        if (q == end) return nullptr;
        if (*q == '?') {
          if (q + 1 == end) return nullptr;
          if (q[1] == '>') {
            after = q + 2;
            break;
          }
        }
        if (!(q = character(q, end))) return nullptr;
      }
    }
    // The target "xml" (in any case) is reserved: the XML declaration stands first or nowhere.
    if (targetEnd - target == 3 && (target[0] | 0x20) == 'x' && (target[1] | 0x20) == 'm' &&
        (target[2] | 0x20) == 'l') {
      if (std::string_view(target, 3) != "xml") fail(XML_ERROR_INVALID_TOKEN, targetEnd);
      if (phase == Phase::kEpilog) fail(XML_ERROR_JUNK_AFTER_DOC_ELEMENT, p);
      fail(XML_ERROR_MISPLACED_XML_PI, p);
    }
    return after;
  }

  // "<!": a comment, a CDATA section, or (before the root) a document type declaration, which is refused.
  char* declaration(char* p, char* end) {
    if (p + 2 == end) return nullptr;
    if (p[2] == '-') {
      if (p + 3 == end) return nullptr;
      if (p[3] != '-') fail(XML_ERROR_INVALID_TOKEN, p + 3);
      return comment(p + 4, end);
    }
    if (phase == Phase::kContent) {
      constexpr std::string_view kCdata = "[CDATA[";
      if (p[2] != '[') fail(XML_ERROR_INVALID_TOKEN, p + 2);
      if (end - (p + 2) < static_cast<ptrdiff_t>(kCdata.size())) return nullptr;
      for (size_t i = 1; i < kCdata.size(); ++i) {
        if (p[2 + i] != kCdata[i]) fail(XML_ERROR_INVALID_TOKEN, p + 2 + i);
      }
      return cdata(p + 2 + kCdata.size(), end);
    }
    // A document type declaration is refused once it has its name, which is where the parser would
    // report it.
    char* q = p + 2;
    while (q < end && std::isalpha(static_cast<unsigned char>(*q))) ++q;
    if (q == end) return nullptr;
    const XML_Error misplaced = phase == Phase::kEpilog ? XML_ERROR_JUNK_AFTER_DOC_ELEMENT : XML_ERROR_SYNTAX;
    if (q == p + 2) fail(*q == '[' ? misplaced : XML_ERROR_INVALID_TOKEN, *q == '[' ? p : q);
    if (!isSpace(*q) && *q != '%') fail(XML_ERROR_INVALID_TOKEN, q);
    if (phase == Phase::kEpilog || std::string_view(p + 2, static_cast<size_t>(q - p - 2)) != "DOCTYPE")
      fail(misplaced, p);
    while (q < end && isSpace(*q)) ++q;
    if (q == end) return nullptr;
    if (!(classOf(*q) & kNameStart) && static_cast<unsigned char>(*q) < 0x80) fail(XML_ERROR_SYNTAX, q);
    q = name(q, end);
    if (q == end) return nullptr;
    if (!isSpace(*q) && *q != '[' && *q != '>') fail(XML_ERROR_INVALID_TOKEN, q);
    refuse("document type declarations are not allowed");
  }

  char* comment(char* q, char* end) {
    while (q < end) {
      if (*q == '-') {
        if (q + 1 == end) return nullptr;
        if (q[1] == '-') {
          if (q + 2 == end) return nullptr;
          if (q[2] != '>') fail(XML_ERROR_INVALID_TOKEN, q + 2);
          return q + 3;
        }
        ++q;
      } else if (!(q = character(q, end))) {
        return nullptr;
      }
    }
    return nullptr;
  }

  // The text of a CDATA section, taken as it is but for its line ends.
  char* cdata(char* s, char* end) {
    const std::string_view rest(s, static_cast<size_t>(end - s));
    const size_t close = rest.find("]]>");
    if (close == std::string_view::npos) {
      if (!last) return nullptr;
      for (char* r = s; r < end;) {
        if (!(r = character(r, end))) return nullptr;
      }
      fail(XML_ERROR_UNCLOSED_CDATA_SECTION, end);
    }
    char* const stop = s + close;
    for (char* r = s; r < stop;) {
      char* const next = character(r, stop);
      if (!next) fail(XML_ERROR_INVALID_TOKEN, r);
      r = next;
    }
    const uint64_t breaks = lineBreaks(s, stop, false);
    char* w = s;
    for (char* r = s; r < stop;) {
      if (*r == '\r') {
        *w++ = '\n';
        r = r + 1 < stop && r[1] == '\n' ? r + 2 : r + 1;
      } else {
        *w++ = *r++;
      }
    }
    settle(w, stop, s, breaks);
    if (w > s) handler.text(std::string_view(s, static_cast<size_t>(w - s)));
    return stop + 3;
  }
};

Utf8XmlStream::Utf8XmlStream(XmlHandler& handler, std::string part)
    : impl_(std::make_unique<Impl>(handler, std::move(part))) {}

Utf8XmlStream::~Utf8XmlStream() = default;

void Utf8XmlStream::feed(std::string_view piece, bool last) { impl_->feed(piece, last); }

uint64_t Utf8XmlStream::position() const {
  if (impl_->expat) return impl_->expat->position();
  return impl_->dropped + impl_->token;
}

}  // namespace vg

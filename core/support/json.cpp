#include "core/support/json.h"

#include <double-conversion/double-conversion.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include "core/support/js_number.h"
#include "core/support/json_escape.h"

namespace vg {

namespace {

// ===================================================================================== writing

// JSON.stringify accepts at most ten spaces of indentation.
constexpr int kMaxIndent = 10;
// Integers up to 2^53 print as their digits; beyond, they print as the double a script would hold.
constexpr uint64_t kExactIntegerLimit = uint64_t{1} << 53;

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Canonical array-index member names ("0", "7", "42"; no sign, no leading zero, below 2^32 - 1).
// Objects list those first, in ascending numeric order.
bool arrayIndexName(const std::string& name, uint32_t& index) {
  if (name.empty() || name.size() > 10) return false;
  if (name[0] == '0') {
    index = 0;
    return name.size() == 1;
  }
  uint64_t v = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v >= 0xFFFFFFFFu) return false;
  index = static_cast<uint32_t>(v);
  return true;
}

void appendUnicodeEscape(std::string& out, unsigned code) {
  char e[6] = {'\\',
               'u',
               kHex[(code >> 12) & 0xF],
               kHex[(code >> 8) & 0xF],
               kHex[(code >> 4) & 0xF],
               kHex[code & 0xF]};
  out.append(e, 6);
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at `p` (of `left` bytes), or 0. For an ill-formed one,
// `bad` is set to the length of its maximal valid prefix (at least 1), which reads as one U+FFFD.
size_t utf8Sequence(const unsigned char* p, size_t left, size_t& bad) {
  unsigned char c = p[0];
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    need = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    need = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  size_t i = 1;
  for (; i < need && i < left; ++i) {
    unsigned char b = p[i];
    bool ok = i == 1 ? (b >= lo && b <= hi) : isContinuation(b);
    if (!ok) break;
  }
  if (i == need) return need;
  bad = i;
  return 0;
}

// A surrogate code point in generalised UTF-8 (ED A0..BF 80..BF): how a lone surrogate from a "\udXXX"
// escape is held in our UTF-8 strings, so it can be written back as the same escape.
bool encodedSurrogate(const unsigned char* p, size_t left, unsigned& code) {
  if (left < 3 || p[0] != 0xED || p[1] < 0xA0 || p[1] > 0xBF || !isContinuation(p[2])) return false;
  code = 0xD000u | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
  return true;
}

// Writes `s` as a JSON string literal, escaped as JSON.stringify escapes it. Encoded lone surrogates
// come out as "\udXXX"; any other byte sequence that is not UTF-8 comes out as U+FFFD (one per maximal
// bad sequence), as a text decoder would have read it.
void appendQuotedBody(std::string& out, std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    size_t run = i;
    while (run < n && p[run] >= 0x20 && p[run] < 0x80 && p[run] != '"' && p[run] != '\\') ++run;
    out.append(s.data() + i, run - i);
    i = run;
    if (i >= n) break;
    unsigned char c = p[i];
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        default:
          appendUnicodeEscape(out, c);
          break;
      }
      ++i;
      continue;
    }
    size_t bad = 0;
    size_t len = utf8Sequence(p + i, n - i, bad);
    if (len) {
      out.append(s.data() + i, len);
      i += len;
      continue;
    }
    unsigned code;
    if (encodedSurrogate(p + i, n - i, code)) {
      appendUnicodeEscape(out, code);
      i += 3;
      continue;
    }
    out += kReplacement;
    i += bad;
  }
}

void appendQuoted(std::string& out, std::string_view s) {
  out += '"';
  appendQuotedBody(out, s);
  out += '"';
}

void appendUnsigned(std::string& out, uint64_t v, bool negative) {
  char buffer[24];
  char* p = buffer;
  if (negative) *p++ = '-';
  p = std::to_chars(p, buffer + sizeof buffer, v).ptr;
  out.append(buffer, p);
}

void appendScalar(std::string& out, const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      appendQuoted(out, v.get_ref<const Json::string_t&>());
      return;
    case Json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      return;
    case Json::value_t::number_float: {
      double d = v.get<double>();
      if (std::isfinite(d))
        js::appendNumber(out, d);
      else
        out += "null";
      return;
    }
    case Json::value_t::number_integer: {
      int64_t i = v.get<int64_t>();
      uint64_t magnitude = i < 0 ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
      if (magnitude <= kExactIntegerLimit)
        appendUnsigned(out, magnitude, i < 0);
      else
        js::appendNumber(out, static_cast<double>(i));
      return;
    }
    case Json::value_t::number_unsigned: {
      uint64_t u = v.get<uint64_t>();
      if (u <= kExactIntegerLimit)
        appendUnsigned(out, u, false);
      else
        js::appendNumber(out, static_cast<double>(u));
      return;
    }
    case Json::value_t::binary: {
      // Bytes go out as the array of their numbers, as a byte array prints in JSON.
      const auto& bytes = v.get_binary();
      out += '[';
      for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        appendUnsigned(out, bytes[i], false);
      }
      out += ']';
      return;
    }
    default:
      // null; discarded values have no JSON text of their own.
      out += "null";
      return;
  }
}

// Member visiting order of an object: index names ascending, then the rest in insertion order. Empty
// when the object has no index names (the common case), meaning plain insertion order.
std::vector<uint32_t> memberOrder(const Json::object_t& members) {
  std::vector<std::pair<uint32_t, uint32_t>> indexed;  // (index value, position)
  uint32_t position = 0;
  for (const auto& member : members) {
    uint32_t index;
    if (arrayIndexName(member.first, index)) indexed.emplace_back(index, position);
    ++position;
  }
  std::vector<uint32_t> order;
  if (indexed.empty()) return order;
  std::sort(indexed.begin(), indexed.end());
  order.reserve(members.size());
  for (const auto& entry : indexed) order.push_back(entry.second);
  position = 0;
  uint32_t unused;
  for (const auto& member : members) {
    if (!arrayIndexName(member.first, unused)) order.push_back(position);
    ++position;
  }
  return order;
}

void newLine(std::string& out, int indent, size_t depth) {
  if (indent == 0) return;
  out += '\n';
  out.append(depth * static_cast<size_t>(indent), ' ');
}

}  // namespace

void appendJsonStringBody(std::string& out, std::string_view text) { appendQuotedBody(out, text); }

void stringifyTo(std::string& out, const Json& value, int indent) {
  indent = std::clamp(indent, 0, kMaxIndent);
  // An explicit stack instead of recursion: a deep value built in the program must not exhaust the
  // thread's stack.
  struct Frame {
    const Json* node;
    size_t next;
    size_t size;
    std::vector<uint32_t> order;  // objects only; empty = insertion order
  };
  std::vector<Frame> stack;

  auto open = [&](const Json& v) {
    if (v.is_object()) {
      const auto& members = v.get_ref<const Json::object_t&>();
      if (members.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      stack.push_back(Frame{&v, 0, members.size(), memberOrder(members)});
    } else if (v.is_array()) {
      const auto& items = v.get_ref<const Json::array_t&>();
      if (items.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      stack.push_back(Frame{&v, 0, items.size(), {}});
    } else {
      appendScalar(out, v);
    }
  };

  open(value);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const bool isObject = top.node->is_object();
    if (top.next == top.size) {
      newLine(out, indent, stack.size() - 1);
      out += isObject ? '}' : ']';
      stack.pop_back();
      continue;
    }
    if (top.next > 0) out += ',';
    newLine(out, indent, stack.size());
    const Json* child;
    if (isObject) {
      const auto& members = top.node->get_ref<const Json::object_t&>();
      size_t at = top.order.empty() ? top.next : top.order[top.next];
      const auto& member = *(members.begin() + static_cast<std::ptrdiff_t>(at));
      appendQuoted(out, member.first);
      out += indent ? ": " : ":";
      child = &member.second;
    } else {
      child = &(*top.node)[top.next];
    }
    ++top.next;
    open(*child);  // may grow the stack: `top` is not used after this
  }
}

std::string stringify(const Json& value, int indent) {
  std::string out;
  stringifyTo(out, value, indent);
  return out;
}

// ===================================================================================== reading

namespace {

using double_conversion::StringToDoubleConverter;

const StringToDoubleConverter& decimalReader() {
  // Only handed complete JSON number literals; overflow gives Infinity as JSON.parse does.
  static const StringToDoubleConverter converter(StringToDoubleConverter::NO_FLAGS, 0.0,
                                                 std::numeric_limits<double>::quiet_NaN(), nullptr, nullptr);
  return converter;
}

// Objects with more members than this find duplicates through a hash index instead of a scan.
constexpr size_t kLinearKeyScan = 16;

using Member = std::pair<std::string, Json>;

// Open-addressing index over an object's members under construction (positions, not pointers: the
// member vector moves as it grows).
class KeyIndex {
 public:
  // Returns the position of `key` among `members`, or npos after recording `position` for it.
  size_t findOrAdd(const std::vector<Member>& members, const std::string& key, size_t position) {
    if ((count_ + 1) * 2 > slots_.size()) grow(members);
    size_t mask = slots_.size() - 1;
    for (size_t b = hashOf(key) & mask;; b = (b + 1) & mask) {
      uint32_t s = slots_[b];
      if (s == 0) {
        slots_[b] = static_cast<uint32_t>(position + 1);
        ++count_;
        return npos;
      }
      if (members[s - 1].first == key) return s - 1;
    }
  }
  bool empty() const { return count_ == 0; }
  static constexpr size_t npos = static_cast<size_t>(-1);

 private:
  static size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }
  void grow(const std::vector<Member>& members) {
    size_t n = std::max<size_t>(64, slots_.size() * 2);
    slots_.assign(n, 0);
    for (uint32_t p = 0; p < count_; ++p) {
      for (size_t b = hashOf(members[p].first) & (n - 1);; b = (b + 1) & (n - 1)) {
        if (slots_[b] == 0) {
          slots_[b] = p + 1;
          break;
        }
      }
    }
  }
  std::vector<uint32_t> slots_;  // member position + 1; 0 = empty
  uint32_t count_ = 0;           // members indexed, always the first `count_` of the vector
};

class Reader {
 public:
  Reader(std::string_view text, const JsonParseOptions& options) : s_(text), options_(options) {}

  JsonParseResult run() {
    JsonParseResult result;
    Json root;
    if (readDocument(root)) {
      result.value = std::move(root);
    } else {
      result.error = std::move(error_);
      result.duplicateKey = std::move(duplicate_);
    }
    return result;
  }

 private:
  struct Frame {
    bool isObject;
    std::vector<Member> members;  // objects
    Json::array_t items;          // arrays
    std::string key;              // objects: the member whose value is being read
    KeyIndex index;
    bool byteMode = false;  // arrays read as bytes while every element is an integer 0..255
    Json::binary_t::container_type bytes;
  };

  bool countValue() {
    if (options_.maxValues == 0 || ++values_ <= options_.maxValues) return true;
    return fail("JSON holds more than " + std::to_string(options_.maxValues) + " values", pos_);
  }

  bool readDocument(Json& root) {
    skipSpace();
    for (;;) {
      // Start of a value: containers push a frame and go on with their first element.
      if (pos_ >= s_.size()) return failEnd();
      char c = s_[pos_];
      Json value;
      if (!countValue()) return false;
      if (c == '{' || c == '[') {
        if (static_cast<int>(stack_.size()) >= options_.maxDepth) {
          return fail("JSON nested deeper than " + std::to_string(options_.maxDepth) + " levels", pos_);
        }
        ++pos_;
        skipSpace();
        char close = c == '{' ? '}' : ']';
        if (pos_ < s_.size() && s_[pos_] == close) {
          ++pos_;
          value = c == '{' ? Json::object() : Json::array();
        } else {
          const bool bytes = c == '[' && !options_.byteArrayMember.empty() && !stack_.empty() &&
                             stack_.back().isObject && stack_.back().key == options_.byteArrayMember;
          stack_.push_back(Frame{c == '{', {}, {}, {}, {}});
          stack_.back().byteMode = bytes;
          if (c == '{' && !readKey(stack_.back().key)) return false;
          continue;
        }
      } else if (!readScalar(value)) {
        return false;
      }

      // A value is complete: hand it to its container, then close every container that ends here.
      for (;;) {
        if (stack_.empty()) {
          skipSpace();
          if (pos_ < s_.size()) return fail("Unexpected non-whitespace character after JSON", pos_);
          root = std::move(value);
          return true;
        }
        Frame& top = stack_.back();
        if (!attach(top, std::move(value))) return false;
        skipSpace();
        if (pos_ >= s_.size()) return failEnd();
        char next = s_[pos_];
        if (next == ',') {
          ++pos_;
          skipSpace();
          if (top.isObject && !readKey(top.key)) return false;
          break;  // read the next element
        }
        if (next != (top.isObject ? '}' : ']')) return failToken();
        ++pos_;
        value = finish(top);
        stack_.pop_back();
      }
    }
  }

  static Json finish(Frame& frame) {
    if (frame.byteMode) return Json::binary(std::move(frame.bytes));
    if (!frame.isObject) return Json(std::move(frame.items));
    Json object(Json::value_t::object);
    auto& members = object.get_ref<Json::object_t&>();
    members.reserve(frame.members.size());
    // Straight into the underlying vector: names are already known to be unique.
    for (auto& member : frame.members)
      members.Json::object_t::Container::emplace_back(std::move(member.first), std::move(member.second));
    return object;
  }

  bool attach(Frame& frame, Json&& value) {
    if (frame.byteMode) {
      if (value.is_number_unsigned() && value.get<uint64_t>() <= 255) {
        frame.bytes.push_back(static_cast<uint8_t>(value.get<uint64_t>()));
        --values_;  // a byte costs a byte, not a value
        return true;
      }
      // Not a byte array after all: the bytes so far become ordinary elements.
      frame.byteMode = false;
      if (options_.maxValues != 0 && values_ + frame.bytes.size() > options_.maxValues) {
        return fail("JSON holds more than " + std::to_string(options_.maxValues) + " values", pos_);
      }
      values_ += frame.bytes.size();
      frame.items.reserve(frame.bytes.size() + 1);
      for (uint8_t b : frame.bytes) frame.items.emplace_back(static_cast<uint64_t>(b));
      Json::binary_t::container_type().swap(frame.bytes);
    }
    if (!frame.isObject) {
      frame.items.push_back(std::move(value));
      return true;
    }
    auto& members = frame.members;
    size_t existing = KeyIndex::npos;
    if (members.size() < kLinearKeyScan) {
      for (size_t i = 0; i < members.size(); ++i) {
        if (members[i].first == frame.key) {
          existing = i;
          break;
        }
      }
    } else {
      if (frame.index.empty()) {
        // Index the members read so far once the object outgrows the scan.
        for (size_t i = 0; i < members.size(); ++i) frame.index.findOrAdd(members, members[i].first, i);
      }
      existing = frame.index.findOrAdd(members, frame.key, members.size());
    }
    if (existing != KeyIndex::npos) {
      if (options_.rejectDuplicates) {
        duplicate_ = frame.key;
        error_ = "Duplicate member \"" + frame.key + "\" in JSON at position " + std::to_string(keyPos_);
        return false;
      }
      // Like JSON.parse: the later value wins, the member keeps its first place.
      members[existing].second = std::move(value);
      return true;
    }
    members.emplace_back(std::move(frame.key), std::move(value));
    return true;
  }

  // Reads `"name"` and the colon after it; leaves the position at the member's value.
  bool readKey(std::string& key) {
    if (pos_ >= s_.size()) return failEnd();
    if (s_[pos_] != '"') return failToken();
    keyPos_ = pos_;
    key.clear();
    if (!readString(key)) return false;
    skipSpace();
    if (pos_ >= s_.size()) return failEnd();
    if (s_[pos_] != ':') return failToken();
    ++pos_;
    skipSpace();
    return true;
  }

  bool readScalar(Json& value) {
    char c = s_[pos_];
    if (c == '"') {
      std::string text;
      if (!readString(text)) return false;
      value = std::move(text);
      return true;
    }
    if (c == '-' || (c >= '0' && c <= '9')) return readNumber(value);
    if (literal("true")) {
      value = true;
      return true;
    }
    if (literal("false")) {
      value = false;
      return true;
    }
    if (literal("null")) {
      value = nullptr;
      return true;
    }
    return failToken();
  }

  bool literal(std::string_view word) {
    if (s_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  bool readNumber(Json& value) {
    const size_t start = pos_;
    auto digitAt = [&](size_t i) { return i < s_.size() && s_[i] >= '0' && s_[i] <= '9'; };
    bool negative = s_[pos_] == '-';
    if (negative) ++pos_;
    if (!digitAt(pos_)) return pos_ >= s_.size() ? failEnd() : failToken();
    if (s_[pos_] == '0') {
      ++pos_;
    } else {
      while (digitAt(pos_)) ++pos_;
    }
    bool integral = true;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      integral = false;
      ++pos_;
      if (!digitAt(pos_)) return pos_ >= s_.size() ? failEnd() : failToken();
      while (digitAt(pos_)) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      integral = false;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (!digitAt(pos_)) return pos_ >= s_.size() ? failEnd() : failToken();
      while (digitAt(pos_)) ++pos_;
    }
    std::string_view literal = s_.substr(start, pos_ - start);
    if (integral) {
      // Integers stay exact where they fit, as nlohmann keeps them; "-0" is the double -0 it means.
      const char* first = literal.data() + (negative ? 1 : 0);
      const char* last = literal.data() + literal.size();
      uint64_t magnitude;
      auto parsed = std::from_chars(first, last, magnitude);
      if (parsed.ec == std::errc() && parsed.ptr == last) {
        if (!negative) {
          value = magnitude;
          return true;
        }
        if (magnitude == 0) {
          value = -0.0;
          return true;
        }
        if (magnitude <= uint64_t{1} << 63) {
          value = static_cast<int64_t>(0 - magnitude);
          return true;
        }
      }
    }
    int processed = 0;
    int length = static_cast<int>(std::min<size_t>(literal.size(), std::numeric_limits<int>::max()));
    value = decimalReader().StringToDouble(literal.data(), length, &processed);
    return true;
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits at `at`, or -1.
  long hex4(size_t at) const {
    if (at + 4 > s_.size()) return -1;
    long v = 0;
    for (size_t i = 0; i < 4; ++i) {
      int h = hexValue(s_[at + i]);
      if (h < 0) return -1;
      v = (v << 4) | h;
    }
    return v;
  }

  static void appendUtf8(std::string& out, uint32_t cp) {
    // Surrogates are written in the same three-byte form as other BMP code points (generalised
    // UTF-8), which the writer turns back into "\udXXX".
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Reads a string literal starting at its opening quote.
  bool readString(std::string& out) {
    ++pos_;  // opening quote
    const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
    const size_t n = s_.size();
    for (;;) {
      size_t run = pos_;
      while (run < n && p[run] >= 0x20 && p[run] < 0x80 && p[run] != '"' && p[run] != '\\') ++run;
      out.append(s_.data() + pos_, run - pos_);
      pos_ = run;
      if (pos_ >= n) return failEnd();
      unsigned char c = p[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return fail("Bad control character in string literal in JSON", pos_);
      if (c >= 0x80) {
        // Text that is not UTF-8 reads as U+FFFD per bad sequence, as a text decoder would give it.
        size_t bad = 0;
        size_t len = utf8Sequence(p + pos_, n - pos_, bad);
        if (len) {
          out.append(s_.data() + pos_, len);
          pos_ += len;
        } else {
          out += kReplacement;
          pos_ += bad;
        }
        continue;
      }
      // Backslash.
      if (pos_ + 1 >= n) return failEnd();
      char e = s_[pos_ + 1];
      if (const char simple = jsonSimpleEscape(e)) {
        out += simple;
        pos_ += 2;
        continue;
      }
      switch (e) {
        case 'u': {
          long unit = hex4(pos_ + 2);
          if (unit < 0) return fail("Bad Unicode escape in JSON", pos_);
          pos_ += 6;
          uint32_t cp = static_cast<uint32_t>(unit);
          if (cp >= 0xD800 && cp <= 0xDBFF && pos_ + 1 < n && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
            long low = hex4(pos_ + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
              pos_ += 6;
            }
          }
          appendUtf8(out, cp);
          continue;
        }
        default:
          return fail("Bad escaped character in JSON", pos_ + 1);
      }
      pos_ += 2;
    }
  }

  void skipSpace() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool fail(std::string message, size_t at) {
    error_ = std::move(message) + " at position " + std::to_string(at);
    return false;
  }
  bool failEnd() {
    error_ = "Unexpected end of JSON input";
    return false;
  }
  bool failToken() {
    if (pos_ >= s_.size()) return failEnd();
    // Show the whole character when it is not ASCII.
    size_t bad = 0;
    size_t len =
        utf8Sequence(reinterpret_cast<const unsigned char*>(s_.data()) + pos_, s_.size() - pos_, bad);
    std::string token = static_cast<unsigned char>(s_[pos_]) < 0x80 ? std::string(1, s_[pos_])
                        : len                                       ? std::string(s_.substr(pos_, len))
                                                                    : std::string(kReplacement);
    return fail("Unexpected token '" + token + "' in JSON", pos_);
  }

  std::string_view s_;
  const JsonParseOptions& options_;
  size_t pos_ = 0;
  size_t keyPos_ = 0;
  size_t values_ = 0;
  std::vector<Frame> stack_;
  std::string error_;
  std::string duplicate_;
};

}  // namespace

JsonParseResult parseJson(std::string_view text, const JsonParseOptions& options) {
  return Reader(text, options).run();
}

}  // namespace vg

// A fast event reader for JSON text, for the workbook file's streaming pass. It calls the same handler
// methods, with the same values and in the same order, as nlohmann's sax_parse (start_object, key,
// string, number_integer / number_unsigned / number_float, boolean, null, end_object, ...), and accepts
// the texts that reader accepts (a byte order mark or a NUL byte aside: callers refuse those first).
// Integers are kept exact where they fit 64 bits (unsigned when not negative, "-0" is the integer 0);
// other numbers are doubles, and numbers beyond the double range are refused. Strings must be
// well-formed UTF-8; escaped surrogates must pair up.
// The text may be given whole or in pieces (a file read as it is parsed): a token cut between two pieces
// reads as if it were whole.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/support/json_escape.h"
#include "core/support/utf.h"

namespace vg::detail {

template <class Handler>
class JsonEventReader {
 public:
  JsonEventReader(std::string_view text, Handler& handler)
      : p_(text.data()), end_(text.data() + text.size()), h_(handler) {}
  // The text in pieces: `more` appends the next piece to its argument and answers false at the end.
  JsonEventReader(std::function<bool(std::string&)> more, Handler& handler)
      : p_(nullptr), end_(nullptr), h_(handler), more_(std::move(more)) {
    p_ = end_ = window_.data();
  }

  // True when the whole text was read and the handler accepted every event.
  bool run() {
    std::vector<bool> inObject;  // one per open container
    space();
    for (;;) {
      // A value starts here.
      if (atEnd()) return false;
      const char c = *p_;
      if (c == '{' || c == '[') {
        const bool object = c == '{';
        ++p_;
        if (!(object ? h_.start_object(std::size_t(-1)) : h_.start_array(std::size_t(-1)))) return false;
        space();
        if (p_ != end_ && *p_ == (object ? '}' : ']')) {
          ++p_;
          if (!(object ? h_.end_object() : h_.end_array())) return false;
        } else {
          inObject.push_back(object);
          if (object && !key()) return false;
          continue;
        }
      } else if (!scalar()) {
        return false;
      }
      // After a value: a separator, the end of containers, or the end of the text.
      for (;;) {
        space();
        if (inObject.empty()) return p_ == end_;
        if (p_ == end_) return false;
        if (*p_ == ',') {
          ++p_;
          space();
          if (inObject.back() && !key()) return false;
          break;
        }
        const bool object = inObject.back();
        if (*p_ != (object ? '}' : ']')) return false;
        ++p_;
        inObject.pop_back();
        if (!(object ? h_.end_object() : h_.end_array())) return false;
      }
    }
  }

 private:
  // Brings the next piece into the window, keeping what is left of it from p_; false at the end.
  bool more() {
    if (!more_) return false;
    window_.erase(0, static_cast<std::size_t>(p_ - window_.data()));
    const std::size_t had = window_.size();
    bool got = false;
    while (!got && more_(window_)) got = window_.size() > had;
    p_ = window_.data();
    end_ = p_ + window_.size();
    return got;
  }
  // At least `n` bytes from p_, when the text has them.
  void ensure(std::size_t n) {
    while (static_cast<std::size_t>(end_ - p_) < n && more()) {
    }
  }
  bool atEnd() { return p_ == end_ && !more(); }

  void space() {
    do {
      while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    } while (p_ == end_ && more());
  }

  // A member name, its colon and the space before its value.
  bool key() {
    if (p_ == end_ || *p_ != '"') return false;
    buf_.clear();
    if (!string(buf_) || !h_.key(buf_)) return false;
    space();
    if (p_ == end_ || *p_ != ':') return false;
    ++p_;
    space();
    return true;
  }

  bool literal(std::string_view word) {
    ensure(word.size());
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
      return false;
    p_ += word.size();
    return true;
  }

  bool scalar() {
    switch (*p_) {
      case '"':
        buf_.clear();
        return string(buf_) && h_.string(buf_);
      case 't':
        return literal("true") && h_.boolean(true);
      case 'f':
        return literal("false") && h_.boolean(false);
      case 'n':
        return literal("null") && h_.null();
      default:
        return number();
    }
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }
  static bool numberChar(char c) { return digit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

  bool number() {
    // The whole run of characters a number may be made of comes into the window first.
    std::size_t run = 0;
    for (;;) {
      while (p_ + run != end_ && numberChar(p_[run])) ++run;
      if (p_ + run != end_ || !more()) break;
    }
    const char* const stop = p_ + run;
    const char* start = p_;
    const bool negative = *p_ == '-';
    if (negative) ++p_;
    if (p_ == stop) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ != stop && digit(*p_)) ++p_;
    } else {
      return false;
    }
    const char* digitsEnd = p_;
    bool integral = true;
    if (p_ != stop && *p_ == '.') {
      integral = false;
      ++p_;
      if (p_ == stop || !digit(*p_)) return false;
      while (p_ != stop && digit(*p_)) ++p_;
    }
    if (p_ != stop && (*p_ == 'e' || *p_ == 'E')) {
      integral = false;
      ++p_;
      if (p_ != stop && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == stop || !digit(*p_)) return false;
      while (p_ != stop && digit(*p_)) ++p_;
    }
    if (integral) {
      const char* first = start + (negative ? 1 : 0);
      uint64_t magnitude = 0;
      bool fits = true;
      if (digitsEnd - first <= 19) {
        for (const char* d = first; d != digitsEnd; ++d) magnitude = magnitude * 10 + uint64_t(*d - '0');
      } else {
        auto parsed = std::from_chars(first, digitsEnd, magnitude);
        fits = parsed.ec == std::errc() && parsed.ptr == digitsEnd;
      }
      if (fits && !negative) return h_.number_unsigned(magnitude);
      if (fits && magnitude <= uint64_t{1} << 63)
        return h_.number_integer(magnitude == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(magnitude));
      // Integers beyond 64 bits are read as doubles.
    }
    double value = 0;
    auto parsed = std::from_chars(start, p_, value);
    if (parsed.ec == std::errc::result_out_of_range) {
      // Below the smallest double it reads as the nearest one (or zero); above the largest it is refused.
      const std::string token(start, p_);
      value = std::strtod(token.c_str(), nullptr);
    } else if (parsed.ec != std::errc() || parsed.ptr != p_) {
      return false;
    }
    if (!std::isfinite(value)) return false;
    return h_.number_float(value, noText_);
  }

  // The length of the well-formed UTF-8 sequence at `s`, or 0.
  static std::size_t utf8Length(const unsigned char* s, const unsigned char* end) {
    const auto cont = [&](std::size_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
      return s + i < end && s[i] >= lo && s[i] <= hi;
    };
    const unsigned char c = s[0];
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return cont(1) && cont(2) ? 3 : 0;
    if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
    if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
    if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
    if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
    return 0;
  }

  int hex4() {
    if (end_ - p_ < 4) return -1;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = p_[i];
      int d;
      if (c >= '0' && c <= '9') {
        d = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        d = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        d = c - 'A' + 10;
      } else {
        return -1;
      }
      v = v * 16 + d;
    }
    p_ += 4;
    return v;
  }

  // A string literal from its opening quote, decoded into `out`.
  bool string(std::string& out) {
    ++p_;
    for (;;) {
      const char* run = p_;
      while (run != end_) {
        const auto c = static_cast<unsigned char>(*run);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
        ++run;
      }
      out.append(p_, run);
      p_ = run;
      if (p_ == end_) {
        if (!more()) return false;
        continue;
      }
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c >= 0x80) {
        ensure(4);
        const std::size_t n = utf8Length(reinterpret_cast<const unsigned char*>(p_),
                                         reinterpret_cast<const unsigned char*>(end_));
        if (n == 0) return false;
        out.append(p_, n);
        p_ += n;
        continue;
      }
      // A backslash: the longest escape is a surrogate pair, 12 bytes.
      ensure(12);
      if (end_ - p_ < 2) return false;
      const char e = p_[1];
      p_ += 2;
      if (const char simple = jsonSimpleEscape(e)) {
        out += simple;
        continue;
      }
      switch (e) {
        case 'u': {
          const int unit = hex4();
          if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
          uint32_t cp = static_cast<uint32_t>(unit);
          if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
            p_ += 2;
            const int low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + static_cast<uint32_t>(low - 0xDC00);
          }
          utf::appendCodePoint(out, cp);  // never a surrogate here
          break;
        }
        default:
          return false;
      }
    }
  }

  const char* p_;
  const char* end_;
  Handler& h_;
  std::function<bool(std::string&)> more_;
  std::string window_;  // the pieces not read yet, when the text comes in pieces
  std::string buf_;
  const std::string noText_;
};

// Reads `text`, calling `handler` for each event; false on a syntax error or when the handler refused.
template <class Handler>
bool readJsonEvents(std::string_view text, Handler& handler) {
  return JsonEventReader<Handler>(text, handler).run();
}
template <class Handler>
bool readJsonEvents(std::function<bool(std::string&)> more, Handler& handler) {
  return JsonEventReader<Handler>(std::move(more), handler).run();
}

}  // namespace vg::detail

// Regular expressions with ECMAScript syntax and flags (i, g, m, s, u, y), matched in UTF-16 code units
// like a JavaScript RegExp. Matching is bounded (match and depth limits): a pattern that would backtrack
// forever fails with an error instead of hanging. Texts in and out are UTF-8.
// Where the engine underneath cannot follow JavaScript: a lookbehind must have a bounded length; a
// group inside a repeated group keeps its last value instead of being reset on each pass; and without
// u, `.` and classes still take a surrogate pair as one character (texts never hold lone halves).
// A JsRegex object keeps scratch space for matching: use one object from one thread at a time.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vg {

struct RegexMatch {
  // groups[0] is the whole match; an unmatched group is std::nullopt.
  std::vector<std::optional<std::string>> groups;
  std::vector<std::pair<std::string, std::optional<std::string>>> named;  // (name, value) in pattern order
  size_t index = 0;  // start of the match in UTF-16 units
};

class JsRegex {
 public:
  // Compiles `pattern` with `flags`; on failure returns nullptr and sets `error` (if given).
  static std::unique_ptr<JsRegex> compile(std::string_view pattern, std::string_view flags,
                                          std::string* error = nullptr);
  ~JsRegex();

  bool global() const;
  // RegExp.prototype.test (ignores lastIndex: searches from the start). A limit hit counts as no match
  // and sets limitHit().
  bool test(std::string_view subject) const;
  // First match at or after `fromIndex` (UTF-16 units), or nullopt.
  std::optional<RegexMatch> exec(std::string_view subject, size_t fromIndex = 0) const;
  // Every match (what String.prototype.matchAll gives), bounded by `maxMatches`.
  std::vector<RegexMatch> execAll(std::string_view subject, size_t maxMatches = 1000000) const;
  // String.prototype.replace with this regex: all matches when global, else the first; the replacement
  // understands $&, $1..$99, $<name>, $$, $` and $'.
  std::string replace(std::string_view subject, std::string_view replacement) const;
  // True when the last operation stopped at the match or depth limit.
  bool limitHit() const;

 private:
  JsRegex();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vg

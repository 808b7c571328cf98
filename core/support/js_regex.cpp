/*
 * Turns an ECMAScript pattern into a compiled PCRE2 program and runs it over texts converted from
 * UTF-8 to UTF-16, so that offsets count the way JavaScript counts them. Compilation checks the
 * flags, has the pattern rewritten by translatePattern, then hands the result to PCRE2. The
 * matching methods clear the limit flag, convert the subject and call matchAt, which leaves its
 * offsets in one shared match data block. Those offsets must be read before the next attempt
 * overwrites them, so loops copy out a match first and then step on with nextStart.
 */
#include "core/support/js_regex.h"

#include <pcre2.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/support/js_regex_syntax.h"
#include "core/support/utf.h"

namespace vg {

namespace {

// Work bounds for one match attempt. A pattern such as (a+)+$ backtracks exponentially; with these
// limits it gives up after some tens of milliseconds instead of holding the core thread, while
// ordinary patterns over cell-sized texts stay far below them.
constexpr uint32_t kMatchLimit = 2'000'000;
// Depth bounds nested backtracking and heap bounds the memory for backtracking frames, here 64 *
// 1024 KiB = 64 MiB. Reaching either one is reported through limitHit, like the match limit.
constexpr uint32_t kDepthLimit = 250'000;
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
// Patterns come from cells and files: keep their size and nesting sane before PCRE2 sees them.
constexpr size_t kMaxPatternUnits = 65536;
constexpr uint32_t kMaxParensNesting = 250;

using u16 = std::u16string;

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool isDigit(char16_t c) { return c >= '0' && c <= '9'; }

}  // namespace

// Owns the three PCRE2 handles. Their free functions accept null, so a partly built object can be
// destroyed at any stage of compile. Const methods still write to matchData and limitHit, hence
// the one-thread rule.
struct JsRegex::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_data* matchData = nullptr;
  pcre2_match_context* matchContext = nullptr;
  bool global = false, sticky = false, unicode = false;
  uint32_t captureCount = 0;
  std::vector<std::pair<std::string, uint32_t>> names;  // in group-number (pattern) order
  mutable bool limitHit = false;

  ~Impl() {
    pcre2_match_data_free(matchData);
    pcre2_match_context_free(matchContext);
    pcre2_code_free(code);
  }

  // One match attempt at or after `start`. Returns false for no match or a limit hit.
  bool matchAt(const u16& subject, size_t start) const {
    // Skipping the UTF check relies on the subject being well-formed UTF-16 and on `start` not
    // pointing into the middle of a surrogate pair; callers must keep both true.
    uint32_t options = PCRE2_NO_UTF_CHECK;
    // Anchoring ties the match to `start` itself, so a sticky regex fails there instead of
    // searching further on.
    if (sticky) options |= PCRE2_ANCHORED;
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start,
                               options, matchData, matchContext);
    if (rc >= 0) return true;
    if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
        rc == PCRE2_ERROR_NOMEMORY) {
      // Only set here, never cleared: the public methods reset it once on entry, so a limit
      // reached late in a loop is still visible after the loop ends.
      limitHit = true;
    }
    return false;
  }

  PCRE2_SIZE* ovector() const { return pcre2_get_ovector_pointer(matchData); }

  // Copies the latest match out of the shared offsets, so it is valid only straight after matchAt
  // returned true for the same subject. An unset group becomes nullopt, while a group that matched
  // nothing becomes an empty string.
  RegexMatch current(const u16& subject) const {
    const PCRE2_SIZE* ov = ovector();
    RegexMatch m;
    m.index = ov[0];
    m.groups.reserve(captureCount + 1);
    for (uint32_t g = 0; g <= captureCount; ++g) {
      if (ov[2 * g] == PCRE2_UNSET) {
        m.groups.emplace_back(std::nullopt);
      } else {
        m.groups.emplace_back(
            utf::toUtf8(std::u16string_view(subject).substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g])));
      }
    }
    for (const auto& [name, number] : names) m.named.emplace_back(name, m.groups[number]);
    return m;
  }

  // Where the next search starts after a match [start, end): an empty match steps one code unit,
  // or past the whole pair when that unit would split a surrogate pair.
  static size_t nextStart(const u16& subject, size_t start, size_t end) {
    if (end > start) return end;
    // At the end of the subject this gives size + 1, which is what ends the callers' `pos <= size`
    // loops after an empty match there.
    size_t next = end + 1;
    if (next < subject.size() && end < subject.size() && isHigh(subject[end]) && isLow(subject[next])) ++next;
    return next;
  }
};

JsRegex::JsRegex() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares it.
JsRegex::~JsRegex() = default;

std::unique_ptr<JsRegex> JsRegex::compile(std::string_view pattern, std::string_view flags,
                                          std::string* error) {
  auto fail = [&](const std::string& message) -> std::unique_ptr<JsRegex> {
    if (error) *error = message;
    return nullptr;
  };
  bool ignoreCase = false, global = false, multiline = false, dotAll = false, unicode = false, sticky = false;
  for (char f : flags) {
    bool* flag = f == 'i'   ? &ignoreCase
                 : f == 'g' ? &global
                 : f == 'm' ? &multiline
                 : f == 's' ? &dotAll
                 : f == 'u' ? &unicode
                 : f == 'y' ? &sticky
                            : nullptr;
    // A null pointer means an unknown letter and a flag already true means a repeated one, so both
    // "x" and "gg" are refused.
    if (!flag || *flag)
      return fail("Invalid flags supplied to RegExp constructor '" + std::string(flags) + "'");
    *flag = true;
  }
  const std::string prefix =
      "Invalid regular expression: /" + std::string(pattern) + "/" + std::string(flags) + ": ";
  const u16 source = utf::toUtf16(pattern);
  if (source.size() > kMaxPatternUnits) return fail(prefix + "Regular expression too large");

  u16 translated;
  std::string syntaxError;
  if (!regex_syntax::translatePattern(source, unicode, dotAll, multiline, translated, syntaxError)) {
    return fail(prefix + syntaxError);
  }

  pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
  pcre2_set_parens_nest_limit(cc, kMaxParensNesting);
  // These options close gaps to JavaScript: `[]` and `[^]` are legal, a back reference to an unset
  // group matches empty, and `$` does not match before a final newline. PCRE2_MULTILINE is left
  // out because the translator has already written `^` and `$` as lookarounds for m.
  uint32_t options = PCRE2_UTF | PCRE2_NO_UTF_CHECK | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF |
                     PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
  if (ignoreCase) options |= PCRE2_CASELESS;
  if (dotAll) options |= PCRE2_DOTALL;
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(),
                                   options, &errorCode, &errorOffset, cc);
  pcre2_compile_context_free(cc);
  if (!code) {
    PCRE2_UCHAR buffer[256];
    const int len = pcre2_get_error_message(errorCode, buffer, 256);
    std::string message =
        len > 0 ? utf::toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), len))
                : "invalid pattern";
    return fail(prefix + message);
  }

  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<JsRegex> regex(new JsRegex());
  Impl& impl = *regex->impl_;
  // From here the object owns the code, and the later out-of-memory return frees it through ~Impl.
  impl.code = code;
  impl.global = global;
  impl.sticky = sticky;
  impl.unicode = unicode;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &impl.captureCount);
  uint32_t nameCount = 0, entrySize = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &nameCount);
  pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  // In the 16-bit library a table entry is one unit holding the group number, followed by the
  // zero-terminated name. PCRE2 keeps the table sorted by name, so the sort below restores pattern
  // order.
  for (uint32_t n = 0; n < nameCount; ++n) {
    const PCRE2_SPTR entry = table + n * entrySize;
    const auto* name = reinterpret_cast<const char16_t*>(entry + 1);
    impl.names.emplace_back(utf::toUtf8(std::u16string_view(name)), entry[0]);
  }
  std::sort(impl.names.begin(), impl.names.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  // Sized from the pattern, the offset vector has a pair for every group, which is what lets
  // current() index up to captureCount.
  impl.matchData = pcre2_match_data_create_from_pattern(code, nullptr);
  impl.matchContext = pcre2_match_context_create(nullptr);
  if (!impl.matchData || !impl.matchContext) return fail(prefix + "out of memory");
  pcre2_set_match_limit(impl.matchContext, kMatchLimit);
  pcre2_set_depth_limit(impl.matchContext, kDepthLimit);
  pcre2_set_heap_limit(impl.matchContext, kHeapLimitKiB);
  return regex;
}

bool JsRegex::global() const { return impl_->global; }

bool JsRegex::limitHit() const { return impl_->limitHit; }

bool JsRegex::test(std::string_view subject) const {
  impl_->limitHit = false;
  return impl_->matchAt(utf::toUtf16(subject), 0);
}

std::optional<RegexMatch> JsRegex::exec(std::string_view subject, size_t fromIndex) const {
  impl_->limitHit = false;
  const u16 s = utf::toUtf16(subject);
  // An index equal to the size is allowed, since an empty match or `$` can still succeed at the
  // very end.
  if (fromIndex > s.size()) return std::nullopt;
  // A start inside a surrogate pair cannot be searched in UTF mode: with u the search starts at the
  // pair (as engines do), without it after the pair (a lone half could never be matched anyway).
  if (fromIndex > 0 && fromIndex < s.size() && isLow(s[fromIndex]) && isHigh(s[fromIndex - 1])) {
    fromIndex += impl_->unicode ? -1 : 1;
  }
  if (!impl_->matchAt(s, fromIndex)) return std::nullopt;
  return impl_->current(s);
}

std::vector<RegexMatch> JsRegex::execAll(std::string_view subject, size_t maxMatches) const {
  impl_->limitHit = false;
  std::vector<RegexMatch> matches;
  const u16 s = utf::toUtf16(subject);
  size_t pos = 0;
  // Runs whether or not g was given. A limit hit ends the loop like a plain failure, and the
  // matches found before it are still returned.
  while (pos <= s.size() && matches.size() < maxMatches && impl_->matchAt(s, pos)) {
    matches.push_back(impl_->current(s));
    const PCRE2_SIZE* ov = impl_->ovector();
    pos = Impl::nextStart(s, ov[0], ov[1]);
  }
  return matches;
}

std::string JsRegex::replace(std::string_view subject, std::string_view replacement) const {
  impl_->limitHit = false;
  const u16 s = utf::toUtf16(subject);
  const u16 tpl = utf::toUtf16(replacement);
  const bool hasNames = !impl_->names.empty();
  const uint32_t m = impl_->captureCount;
  u16 out;
  size_t copied = 0;  // end of the text already written
  size_t pos = 0;
  while (pos <= s.size() && impl_->matchAt(s, pos)) {
    const PCRE2_SIZE* ov = impl_->ovector();
    const size_t start = ov[0], end = ov[1];
    // Keeps the untouched text between the previous match and this one.
    out.append(s, copied, start - copied);
    auto group = [&](uint32_t g) {
      if (ov[2 * g] != PCRE2_UNSET) out.append(s, ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
    };
    // The replacement template: $$, $&, $`, $', $n / $nn, $<name>; anything else is literal.
    for (size_t k = 0; k < tpl.size(); ++k) {
      const char16_t c = tpl[k];
      // A `$` that is the last unit has nothing to combine with and is literal.
      if (c != '$' || k + 1 >= tpl.size()) {
        out.push_back(c);
        continue;
      }
      const char16_t n = tpl[k + 1];
      if (n == '$') {
        out.push_back('$');
        ++k;
      } else if (n == '&') {
        out.append(s, start, end - start);
        ++k;
      } else if (n == '`') {
        out.append(s, 0, start);
        ++k;
      } else if (n == '\'') {
        out.append(s, end, std::u16string::npos);
        ++k;
      } else if (isDigit(n)) {
        uint32_t index = n - '0';
        size_t digits = 1;
        // Two digits count only if that group exists. With 3 groups, $12 gives 12 > 3, so group 1
        // is inserted and the 2 stays literal; with 12 groups it is group 12. $01 means group 1.
        if (k + 2 < tpl.size() && isDigit(tpl[k + 2])) {
          const uint32_t two = index * 10 + (tpl[k + 2] - '0');
          if (two >= 1 && two <= m) {
            index = two;
            digits = 2;
          }
        }
        if (index >= 1 && index <= m) {
          group(index);
          k += digits;
        } else {
          // No such group, as with $0: only the `$` is written and the digits follow as ordinary
          // text in the next rounds.
          out.push_back('$');
        }
      } else if (n == '<' && hasNames) {
        const size_t close = tpl.find('>', k + 2);
        if (close == u16::npos) {
          out.push_back('$');
          continue;
        }
        const std::string name = utf::toUtf8(std::u16string_view(tpl).substr(k + 2, close - k - 2));
        // An unknown name inserts nothing, but the whole $<name> is still consumed.
        for (const auto& [groupName, number] : impl_->names) {
          if (groupName == name) {
            group(number);
            break;
          }
        }
        k = close;
      } else {
        out.push_back('$');
      }
    }
    copied = end;
    if (!impl_->global) break;
    pos = Impl::nextStart(s, start, end);
  }
  // Nothing was changed, so the original bytes are returned without a trip through UTF-16.
  if (copied == 0 && out.empty()) return std::string(subject);
  out.append(s, copied, std::u16string::npos);
  return utf::toUtf8(out);
}

}  // namespace vg

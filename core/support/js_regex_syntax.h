// Rewrites ECMAScript regular-expression syntax into PCRE2 syntax with the same meaning, so that
// JsRegex can run JavaScript patterns on PCRE2 (compiled in UTF mode, without UCP). Used only by
// JsRegex; pure functions, callable from any thread.
#pragma once

#include <string>

namespace vg::regex_syntax {

// Translates `source` (the pattern as UTF-16) for the given flags. Returns false and sets `error` for
// syntax JavaScript rejects (a quantifier after a quantifier, an unknown group kind, a class range out
// of order, escapes the u flag forbids ...); PCRE2 reports the rest when it compiles the result.
bool translatePattern(const std::u16string& source, bool unicode, bool dotAll, bool multiline,
                      std::u16string& out, std::string& error);

}  // namespace vg::regex_syntax

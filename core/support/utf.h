// UTF-8 <-> UTF-16 and the string operations that count in UTF-16 code units, as a JavaScript string does.
// Texts are held as UTF-8 everywhere; these helpers answer lengths, slices and case in UTF-16 terms.
// Invalid UTF-8 is read as U+FFFD per maximal bad subsequence (as TextDecoder does). Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace vg::utf {

std::u16string toUtf16(std::string_view utf8);
std::string toUtf8(std::u16string_view utf16);  // lone surrogates become U+FFFD

// Length in UTF-16 code units (String.prototype.length).
size_t length16(std::string_view utf8);
// String.prototype.slice(start, end) semantics in UTF-16 units: negatives count from the end, clamped.
std::string slice16(std::string_view utf8, long long start, long long end);
// String.prototype.substring-like cut: the first `count` UTF-16 units (count clamped to the length).
std::string left16(std::string_view utf8, size_t count);

// toUpperCase / toLowerCase (locale-independent full case mapping, like JavaScript).
std::string toUpper(std::string_view utf8);
std::string toLower(std::string_view utf8);

// True when the text is valid UTF-8.
bool isValid(std::string_view bytes);

// Decodes one code point at `pos` and advances it; an invalid sequence gives U+FFFD and advances past
// its maximal bad subsequence (at least one byte). At or past the end: U+FFFD, `pos` unchanged.
char32_t decodeNext(std::string_view utf8, size_t& pos);
void appendCodePoint(std::string& out, char32_t cp);

}  // namespace vg::utf

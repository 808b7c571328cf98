#pragma once

namespace vg {

// The character a one-letter JSON escape stands for ("\n" -> newline, "\/" -> '/'), or 0 when `e` is not
// one of them ('u' and anything invalid).
constexpr char jsonSimpleEscape(char e) {
  switch (e) {
    case '"':
    case '\\':
    case '/':
      return e;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

}  // namespace vg

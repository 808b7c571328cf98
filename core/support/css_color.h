// Which colour texts may be handed to a drawing or a style attribute: the plain CSS colour forms, and
// nothing that could carry markup, quotes or a url(). Any thread.
#pragma once

#include <string_view>

namespace vg {

// "#" and 3, 4, 6 or 8 hex digits; rgb(), rgba(), hsl() or hsla() of plain numbers (with % or deg units,
// separated by commas, blanks or a slash); or a colour word of ASCII letters. At most 64 characters.
bool isDrawableColor(std::string_view color);

}  // namespace vg

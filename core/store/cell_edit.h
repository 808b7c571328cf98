// Rules shared by the store's actions that write typed entries.
#pragma once

#include <string>
#include <string_view>

#include "core/model/cell.h"
#include "core/store/store_services.h"
#include "core/support/json.h"

namespace vg {

// The value a validation rule sees for an entered text: blank-only text is blank, a formula stays its text,
// a text that reads wholly as a decimal number (blanks around it allowed) is that number.
CellValue validationCandidate(std::string_view text);

// What a new record keeps of the one it replaces: style, comment, link, image and lock mark.
void keepCellExtras(Cell& record, const Cell& old);

}  // namespace vg

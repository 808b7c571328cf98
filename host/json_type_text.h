// How a JSON value is named in an argument or body type complaint ("invalid type: integer `5`, expected a
// string"): one wording for the native commands and the automation request records.
#pragma once

#include <string>

#include "core/support/json.h"

namespace vg {

std::string describeJsonValue(const Json& value);

}  // namespace vg

#include "host/json_type_text.h"

namespace vg {

std::string describeJsonValue(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + stringify(v) + "`";
    case Json::value_t::number_float:
      return "floating point `" + stringify(v) + "`";
    case Json::value_t::string:
      return "string " + stringify(v);
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

}  // namespace vg

// The function catalogue: the fixed, ordered list of functions the program offers by name (formula bar
// and in-cell editor suggestions, the AI formula prompt), each with a short hint of its arguments and a
// one-line description. Data only: every name is a function of the library, which holds more than these.
// The order is the order in which suggestions are offered.
#pragma once

#include <span>
#include <string_view>

namespace vg {

struct CatalogEntry {
  std::string_view name;  // upper case, dots included
  std::string_view args;  // "range", "key, lookup, return, default?"; empty without arguments
  std::string_view desc;
};

std::span<const CatalogEntry> functionCatalog();

}  // namespace vg

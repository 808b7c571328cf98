#include "core/functions/registry.h"

#include <cstdio>
#include <unordered_map>

namespace vg {

// Every family of the library, one line each.
#define VG_FUNCTION_FAMILIES(X) \
  X(logical)                    \
  X(info)                       \
  X(text)                       \
  X(textFormat)                 \
  X(textRegex)                  \
  X(date)                       \
  X(math)                       \
  X(mathArithmetic)             \
  X(mathRounding)               \
  X(mathCombinatorics)          \
  X(mathTrig)                   \
  X(mathConversion)             \
  X(stats)                      \
  X(statsRanks)                 \
  X(statsRegression)            \
  X(distributions)              \
  X(statTests)                  \
  X(mathMatrix)                 \
  X(engineering)                \
  X(finance)                    \
  X(bond)                       \
  X(lookup)                     \
  X(reference)                  \
  X(conditional)                \
  X(arraysSort)                 \
  X(arrays)                     \
  X(arraysReshape)              \
  X(arraysGroup)                \
  X(lambda)                     \
  X(query)                      \
  X(external)

#define VG_DECLARE_FAMILY(family) FunctionTable family##Functions();
VG_FUNCTION_FAMILIES(VG_DECLARE_FAMILY)
#undef VG_DECLARE_FAMILY

namespace {

struct Registry {
  std::vector<FunctionTable> families;
  std::unordered_map<std::string_view, const FunctionRow*> byName;
  std::vector<std::string> problems;
};

bool isUpperName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

Registry build() {
  Registry r;
#define VG_LIST_FAMILY(family) r.families.push_back(family##Functions());
  VG_FUNCTION_FAMILIES(VG_LIST_FAMILY)
#undef VG_LIST_FAMILY
  for (FunctionTable table : r.families) {
    for (const FunctionRow& row : table) {
      std::string name(row.name);
      if (!r.byName.emplace(row.name, &row).second) r.problems.push_back("duplicate function name " + name);
      if (!isUpperName(row.name)) r.problems.push_back("function name not in upper case: " + name);
      if (!row.scalar && !row.array) r.problems.push_back("function without an implementation: " + name);
      if (row.minArgs > row.maxArgs) r.problems.push_back("function with min above max arguments: " + name);
    }
  }
  return r;
}

const Registry& registry() {
  static const Registry r = [] {
    Registry built = build();
    // A broken table is a programming error; say so loudly on first use (the registry test fails on it).
    for (const std::string& problem : built.problems)
      std::fprintf(stderr, "function registry: %s\n", problem.c_str());
    return built;
  }();
  return r;
}

}  // namespace

const FunctionRow* findFunction(std::string_view upperName) {
  const auto& byName = registry().byName;
  auto it = byName.find(upperName);
  return it == byName.end() ? nullptr : it->second;
}

std::span<const FunctionTable> functionFamilies() { return registry().families; }

std::vector<std::string> functionRegistryProblems() { return registry().problems; }

}  // namespace vg

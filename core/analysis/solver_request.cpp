/*
 * Turns a raw JSON body into a checked SolverRequest, stopping at the first thing wrong. Small
 * helpers fetch a member, test its type and refuse with a message naming its place, such as
 * "variables[2].min". Cell references are normalised before they are stored or compared, so later
 * checks can work on plain strings. The objective is read first, then variables, constraints and
 * the two tuning numbers; this order decides which error a body with several faults reports.
 */
#include "core/analysis/solver_request.h"

#include <cmath>
#include <set>

#include "core/model/addressing.h"
#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {
namespace {

// The trimmed, upper-cased text of a reference when it is one, else none.
std::optional<std::string> normalisedRef(std::string_view text) {
  // The trimmed, upper-cased text is what gets stored, so " c10 " and "C10" become the same cell.
  std::string upper = utf::toUpper(js::trimJs(text));
  if (!parseSolverCellRef(upper)) return std::nullopt;
  return upper;
}

// Being noreturn, it lets callers use a pointer or optional right after the check that refuses an
// empty one.
[[noreturn]] void refuse(const std::string& message) { throw SolverRequestError(message); }

// The pointer refers into the object and is good only while that object lives unchanged. A member
// holding JSON null is still found; only an absent one gives nullptr.
const Json* memberOf(const Json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// A member that is given and not null.
const Json* givenMember(const Json& object, const char* name) {
  const Json* v = memberOf(object, name);
  return v && !v->is_null() ? v : nullptr;
}

// An absent member, one that is not a string and a malformed reference all get the same refusal;
// name serves only for its text.
std::string cellOf(const Json& object, const std::string& name) {
  const Json* v = memberOf(object, "cell");
  std::optional<std::string> cell;
  if (v && v->is_string()) cell = normalisedRef(v->get_ref<const std::string&>());
  if (!cell) refuse(name + " must be an A1-style cell reference such as \"C10\"");
  return *cell;
}

// A finite number within the magnitude limit (absent counts as not a number).
double boundedNumber(const Json* v, const std::string& name) {
  // The type is tested before the value is read, so a string or null is refused here as a
  // SolverRequestError and not as an error of the JSON library.
  if (!v || !v->is_number() || !std::isfinite(v->get<double>())) refuse(name + " must be a finite number");
  const double d = v->get<double>();
  // The limit itself is allowed: 1e12 passes.
  if (std::fabs(d) > SolverLimits::maxMagnitude) refuse(name + " must be within \u00b11000000000000");
  return d;
}

std::string indexed(const char* list, size_t i) { return std::string(list) + "[" + std::to_string(i) + "]"; }

}  // namespace

std::optional<CellAddress> parseSolverCellRef(std::string_view text) {
  const std::string upper = utf::toUpper(js::trimJs(text));
  size_t letters = 0;
  while (letters < upper.size() && upper[letters] >= 'A' && upper[letters] <= 'Z') ++letters;
  const size_t digits = upper.size() - letters;
  // The length tests come first, so upper[letters] is read only when something follows the
  // letters. Refusing a leading zero turns away "A0" and "A01", which also keeps the row at 1 or
  // more.
  if (letters < 1 || letters > 3 || digits < 1 || digits > 7 || upper[letters] == '0') return std::nullopt;
  int64_t row = 0;
  for (size_t i = letters; i < upper.size(); ++i) {
    if (upper[i] < '0' || upper[i] > '9') return std::nullopt;
    // Seven digits at most give 9,999,999, so the row cannot overflow before it is compared with
    // the limit.
    row = row * 10 + (upper[i] - '0');
  }
  std::optional<int32_t> col = lettersToColumn(std::string_view(upper).substr(0, letters));
  // Columns count from 0 and rows still from 1 here: ZZ is column 701 and passes, AAA is 702 and
  // does not.
  if (!col || *col >= SolverLimits::maxColumns || row > SolverLimits::maxRows) return std::nullopt;
  return CellAddress{static_cast<int32_t>(row - 1), *col};
}

SolverRequest parseSolverRequest(const Json& body) {
  if (!body.is_object()) refuse("request body must be a JSON object");
  SolverRequest request;

  const Json* objective = memberOf(body, "objective");
  if (!objective || !objective->is_object()) refuse("objective is required");
  const Json* goal = memberOf(*objective, "goal");
  if (!goal || !goal->is_string() || (*goal != "maximize" && *goal != "minimize" && *goal != "target"))
    refuse("objective.goal must be \"maximize\", \"minimize\" or \"target\"");
  request.objective.goal = goal->get<std::string>();
  request.objective.cell = cellOf(*objective, "objective.cell");
  // A targetValue sent with another goal is ignored without being checked; with "target" it is
  // required, and null is refused.
  if (request.objective.goal == "target")
    request.objective.targetValue =
        boundedNumber(memberOf(*objective, "targetValue"), "objective.targetValue");

  const Json* variables = memberOf(body, "variables");
  if (!variables || !variables->is_array() || variables->empty())
    refuse("at least one variable cell is required");
  if (variables->size() > SolverLimits::maxVariables)
    refuse("at most 20 variable cells are supported (got " + std::to_string(variables->size()) + ")");
  std::set<std::string> seen;
  for (size_t i = 0; i < variables->size(); ++i) {
    const Json& entry = (*variables)[i];
    const std::string name = indexed("variables", i);
    if (!entry.is_object()) refuse(name + " must be an object");
    SolverVariable variable;
    variable.cell = cellOf(entry, name + ".cell");
    // Compares normalised names, so "a1" and "A1" count as a repeat.
    if (!seen.insert(variable.cell).second) refuse(name + " repeats cell " + variable.cell);
    if (const Json* min = givenMember(entry, "min")) variable.min = boundedNumber(min, name + ".min");
    if (const Json* max = givenMember(entry, "max")) variable.max = boundedNumber(max, name + ".max");
    // Equal bounds are accepted and pin the variable to one value.
    if (variable.min && variable.max && *variable.min > *variable.max)
      refuse(name + " has min " + js::numberToString(*variable.min) + " above max " +
             js::numberToString(*variable.max));
    if (const Json* integer = givenMember(entry, "integer")) {
      if (!integer->is_boolean()) refuse(name + ".integer must be a boolean");
      variable.integer = integer->get<bool>();
    }
    request.variables.push_back(std::move(variable));
  }
  // Has to wait until every variable has been read, since seen is complete only then.
  if (seen.contains(request.objective.cell))
    refuse(
        "objective.cell " + request.objective.cell +
        " is also a variable cell; the objective must be a separate cell the solver reads, not one it sets");

  // Constraints may be left out, but an explicit null is refused as not an array, unlike
  // maxIterations and tolerance, where null means the default.
  if (const Json* constraints = memberOf(body, "constraints")) {
    if (!constraints->is_array()) refuse("constraints must be an array");
    if (constraints->size() > SolverLimits::maxConstraints)
      refuse("at most 50 constraints are supported (got " + std::to_string(constraints->size()) + ")");
    for (size_t i = 0; i < constraints->size(); ++i) {
      const Json& entry = (*constraints)[i];
      const std::string name = indexed("constraints", i);
      if (!entry.is_object()) refuse(name + " must be an object");
      const Json* op = memberOf(entry, "operator");
      if (!op || !op->is_string() || (*op != "<=" && *op != ">=" && *op != "="))
        refuse(name + ".operator must be \"<=\", \">=\" or \"=\"");
      SolverConstraint constraint;
      constraint.op = op->get<std::string>();
      // Cells may repeat among constraints, so C1 can have both a ">=" and a "<=" limit.
      constraint.cell = cellOf(entry, name + ".cell");
      constraint.value = boundedNumber(memberOf(entry, "value"), name + ".value");
      request.constraints.push_back(std::move(constraint));
    }
  }

  if (const Json* iterations = givenMember(body, "maxIterations")) {
    const double n = iterations->is_number() ? iterations->get<double>() : std::nan("");
    // Written as a negated range so that NaN, which stands in for a non-number, fails it too. A
    // whole value such as 10.0 passes, while 2.5 fails because its floor is 2.
    if (!(n >= 1 && n <= SolverLimits::maxIterations && std::floor(n) == n))
      refuse("maxIterations must be an integer between 1 and 5000");
    request.maxIterations = static_cast<int64_t>(n);
  }
  if (const Json* tolerance = givenMember(body, "tolerance")) {
    const double t = tolerance->is_number() ? tolerance->get<double>() : std::nan("");
    if (!(t >= SolverLimits::minTolerance && t <= SolverLimits::maxTolerance))
      refuse("tolerance must be a number between 1e-15 and 1");
    request.tolerance = t;
  }
  return request;
}

}  // namespace vg

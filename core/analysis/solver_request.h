// The solver's request: what to optimise (one objective cell), what it may change (up to 20 variable cells
// with optional bounds and whole-number marks) and what must hold (up to 50 cell constraints), checked and
// normalised from an untrusted JSON body before any cell is touched. Every refusal is a SolverRequestError,
// an error kind of its own that callers tell apart from other failures (automation answers it with 400).
//
// Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/model/records.h"
#include "core/support/json.h"

namespace vg {

// The limits every request is held to.
struct SolverLimits {
  static constexpr size_t maxVariables = 20;
  static constexpr size_t maxConstraints = 50;
  static constexpr int64_t maxIterations = 5000;
  static constexpr int64_t defaultIterations = 500;
  // Evaluations per run, the final read included.
  static constexpr int64_t maxEvaluations = 2000;
  // The largest whole-number corner search; beyond it integer variables are rounded one by one.
  static constexpr int64_t maxIntegerCandidates = 64;
  static constexpr double minTolerance = 1e-15;
  static constexpr double maxTolerance = 1;
  static constexpr double defaultTolerance = 1e-8;
  // The largest absolute value of any number in a request.
  static constexpr double maxMagnitude = 1e12;
  // References reach at most column ZZ and row 1,000,000.
  static constexpr int32_t maxColumns = 702;
  static constexpr int32_t maxRows = 1'000'000;
};
inline constexpr SolverLimits solverLimits{};

class SolverRequestError : public std::runtime_error {
 public:
  explicit SolverRequestError(const std::string& message) : std::runtime_error(message) {}
};

// A cell reference of a request: trimmed and upper-cased, one to three letters and a row of one to seven
// digits without a leading zero, within ZZ and row 1,000,000. The 0-based position, or none.
std::optional<CellAddress> parseSolverCellRef(std::string_view text);

struct SolverObjective {
  std::string cell;                   // normalised ("C10")
  std::string goal;                   // "maximize", "minimize" or "target"
  std::optional<double> targetValue;  // only for "target"
};

struct SolverVariable {
  std::string cell;
  std::optional<double> min, max;
  std::optional<bool> integer;
};

struct SolverConstraint {
  std::string cell;
  std::string op;  // "<=", ">=" or "="
  double value = 0;
};

struct SolverRequest {
  SolverObjective objective;
  std::vector<SolverVariable> variables;
  std::vector<SolverConstraint> constraints;
  int64_t maxIterations = SolverLimits::defaultIterations;
  double tolerance = SolverLimits::defaultTolerance;
};

// Checks the raw body in a fixed order and answers the normalised request; the first failure throws
// SolverRequestError with its text. Members it does not know are dropped.
SolverRequest parseSolverRequest(const Json& body);

}  // namespace vg

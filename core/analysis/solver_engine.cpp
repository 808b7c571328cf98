/*
 * Searches for variable values that minimise, maximise or hit a target, using a Nelder-Mead
 * simplex over an objective with penalties for broken bounds and constraints. The work is a state
 * machine: a step runs until it has made one evaluation and returns, and the next step picks up
 * the value from shared state. Up to three penalty stages run, each starting from the best point
 * of the one before and drawing on one iteration allowance. Whole-number variables are then
 * settled by trying the neighbouring corners. A last evaluation at the chosen answer supplies the
 * numbers for the report.
 */
#include "core/analysis/solver_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/support/js_number.h"

namespace vg {
namespace {

// What a point is worth when it cannot be judged (refused evaluation, no objective number, a constraint
// cell without a number): the search moves away from it.
constexpr double kBig = std::numeric_limits<double>::max();
// One weight per stage. Missing a constraint by 0.01 costs 100 in the first stage, 10,000 in the
// second and 1,000,000 in the third, so the search can first move freely and is then pushed
// towards feasible points.
constexpr double kWeights[] = {1e6, 1e8, 1e10};
constexpr double kEqualityPenaltyFloor = 1e-9;

using Point = std::vector<double>;

// The value f holds only for the weight it was computed with, which is why each stage rebuilds and
// re-evaluates its simplex.
struct Vertex {
  Point x;
  double f = 0;
};

// Where the step machine stands. Each evaluation site is a state entered twice: once to start the
// evaluation (the step ends after it), once on the next step to take its value.
enum class Pc {
  kStageStart,
  kSeed,
  kSearchTop,
  kReflect,
  kExpand,
  kContract,
  kShrink,
  kIterationDone,
  kStageEnd,
  kAfterStages,
  kCorner,
  kFinalRead,
  kFinished,
};

// Gives the plain distance, not the squared one used in the search. Any operator other than <= and
// >= is treated as equality.
double constraintViolation(const std::string& op, double achieved, double value) {
  if (!std::isfinite(achieved)) return std::numeric_limits<double>::infinity();
  if (op == "<=") return std::max(0.0, achieved - value);
  if (op == ">=") return std::max(0.0, value - achieved);
  return std::fabs(achieved - value);
}

// The tolerance grows with the limit: 1e-6 for a limit of 100, but 1e-3 for a limit of 1,000,000.
// The search penalty has no such allowance for inequalities, so a point can still be penalised
// there and count as satisfied here.
bool constraintSatisfied(const std::string& op, double achieved, double value) {
  return std::isfinite(achieved) &&
         constraintViolation(op, achieved, value) <= std::max(1e-6, std::fabs(value) * 1e-9);
}

// JSON has no way to write NaN or infinity.
Json finiteOrNull(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

std::string count(int64_t n) { return std::to_string(n); }

}  // namespace

struct SolverSteps::State {
  SolverRequest request;
  SolverEvaluate evaluate;
  // Held by reference, so the caller's object must outlive the solver. It is read before each
  // budgeted evaluation, which lets a stop set between two steps take effect.
  SolverControl& control;
  size_t n;

  Pc pc = Pc::kStageStart;
  bool resumed = false;  // the current site's evaluation was made on the previous step
  const char* phase = "seed";

  int64_t evaluations = 0;
  int64_t iterations = 0;
  SolverStop stop = SolverStop::kNone;
  bool evaluationLimit = false;
  // Overwritten at the end of each stage, so it describes the last stage that ran.
  bool converged = false;
  bool truncated = false;

  // The last budgeted evaluation: refused, or its raw numbers.
  bool refused = true;
  // Keeps its old contents when an evaluation is refused, so `refused` has to be checked before
  // these numbers are used for a point.
  SolverEvaluation raw;

  // Penalty stages.
  Point x;
  size_t stage = 0;
  double weight = 0;
  int64_t budget = 0;
  int64_t stageIterations = 0;
  bool stageConverged = false;
  std::vector<Vertex> simplex;
  size_t vertex = 0;  // seed or shrink position
  Point centroid, r, e, k;
  double fr = 0;

  // Integer refinement.
  std::vector<size_t> integerVars;
  // Runs parallel to integerVars: entry j holds the one or two whole values to try for variable
  // integerVars[j].
  std::vector<std::vector<double>> candidates;
  int64_t corners = 0;
  int64_t corner = 0;
  Point cornerPoint, rounded;
  std::optional<Point> bestCorner;
  // Has meaning only once bestCorner is set.
  double bestBase = 0;

  Point answer;
  SolverResult result;

  State(SolverRequest req, SolverEvaluate eval, SolverControl& ctl)
      : request(std::move(req)), evaluate(std::move(eval)), control(ctl), n(request.variables.size()) {}

  // Before each budgeted evaluation: the control's stop is recorded once, and then every evaluation is
  // refused; so is every one past the cap (one kept for the final read). Answers whether it ran.
  bool ask(const Point& point) {
    // Set first, so that each early return below leaves the point marked as not evaluated.
    refused = true;
    if (stop == SolverStop::kNone && control.stop != SolverStop::kNone) stop = control.stop;
    if (stop != SolverStop::kNone) return false;
    if (evaluations >= SolverLimits::maxEvaluations - 1) {
      evaluationLimit = true;
      return false;
    }
    ++evaluations;
    raw = evaluate(point);
    refused = false;
    return true;
  }

  SolverProgress yielded() {
    resumed = true;
    return {phase, evaluations, iterations};
  }

  // An evaluation that returns fewer constraint numbers than the request has constraints reads as
  // NaN here, which makes the point unusable instead of reading out of range.
  double constraintValue(size_t i) const {
    return i < raw.constraints.size() ? raw.constraints[i] : std::numeric_limits<double>::quiet_NaN();
  }

  // Turns each goal into something to minimise. Any goal other than maximize and minimize is the
  // distance to targetValue, which must then be present.
  double baseObjective(double objective) const {
    const std::string& goal = request.objective.goal;
    if (goal == "maximize") return -objective;
    if (goal == "minimize") return objective;
    return std::fabs(objective - *request.objective.targetValue);
  }

  // The penalised value of the point just asked for, with the current weight.
  double penalised(const Point& point) const {
    if (refused || !std::isfinite(raw.objective)) return kBig;
    double value = baseObjective(raw.objective);
    for (size_t i = 0; i < n; ++i) {
      const SolverVariable& v = request.variables[i];
      if (v.min && point[i] < *v.min) {
        const double d = *v.min - point[i];
        value += weight * (d * d);
      }
      if (v.max && point[i] > *v.max) {
        const double d = point[i] - *v.max;
        value += weight * (d * d);
      }
    }
    for (size_t i = 0; i < request.constraints.size(); ++i) {
      const SolverConstraint& c = request.constraints[i];
      const double achieved = constraintValue(i);
      if (!std::isfinite(achieved)) return kBig;
      double penalty = 0;
      if (c.op == "<=") {
        if (achieved > c.value) penalty = (achieved - c.value) * (achieved - c.value);
      } else if (c.op == ">=") {
        if (achieved < c.value) penalty = (c.value - achieved) * (c.value - achieved);
      } else {
        const double d = std::fabs(achieved - c.value);
        // Equalities are hardly ever met to the last digit in floating point, so a miss this small
        // costs nothing.
        if (d > kEqualityPenaltyFloor) penalty = d * d;
      }
      value += weight * penalty;
    }
    return value;
  }

  // Afterwards index 0 is the best vertex, n the worst and n - 1 the second worst, which the
  // search states rely on. Ties keep their order, so equal values do not reshuffle the simplex.
  void sortSimplex() {
    std::stable_sort(simplex.begin(), simplex.end(),
                     [](const Vertex& a, const Vertex& b) { return a.f < b.f; });
  }

  // Takes the widest spread over the variables, relative to their size: values from 100 to 101
  // give 1/101. The divisor is at least 1, so near zero the spread counts as it is.
  double relativeSize() const {
    double largest = 0;
    for (size_t j = 0; j < n; ++j) {
      double lo = simplex[0].x[j], hi = simplex[0].x[j];
      for (const Vertex& v : simplex) {
        if (!std::isfinite(v.x[j])) return std::numeric_limits<double>::infinity();
        lo = std::min(lo, v.x[j]);
        hi = std::max(hi, v.x[j]);
      }
      largest = std::max(largest, (hi - lo) / std::max({1.0, std::fabs(lo), std::fabs(hi)}));
    }
    return largest;
  }

  // Bounds are tested exactly, without the tolerance that constraints get.
  bool withinBounds(size_t i, double value) const {
    const SolverVariable& v = request.variables[i];
    return !(v.min && value < *v.min) && !(v.max && value > *v.max);
  }

  void clampToBounds(Point& point) const {
    for (size_t i = 0; i < n; ++i) {
      const SolverVariable& v = request.variables[i];
      if (v.min && point[i] < *v.min) point[i] = *v.min;
      if (v.max && point[i] > *v.max) point[i] = *v.max;
    }
  }

  // A whole number kept within [ceil(min), floor(max)].
  double clampWhole(size_t i, double value) const {
    const SolverVariable& v = request.variables[i];
    if (v.min && value < std::ceil(*v.min)) value = std::ceil(*v.min);
    if (v.max && value > std::floor(*v.max)) value = std::floor(*v.max);
    return value;
  }

  // A value of 2.4 gives the candidates 2 and 3 and the rounded fallback 2; a value that is
  // already whole gives one candidate. Each fractional variable doubles the corners, so six make
  // 64 and seven make 128. Variables that are not integers stay where the search left them.
  void beginIntegerRefinement() {
    phase = "integer-refinement";
    rounded = x;
    corners = 1;
    for (size_t i : integerVars) {
      rounded[i] = clampWhole(i, js::mathRound(x[i]));
      const double lo = clampWhole(i, std::floor(x[i])), hi = clampWhole(i, std::ceil(x[i]));
      candidates.push_back(lo == hi ? std::vector<double>{lo} : std::vector<double>{lo, hi});
      corners *= static_cast<int64_t>(candidates.back().size());
    }
    if (corners > SolverLimits::maxIntegerCandidates) {
      truncated = true;
      // With too many corners none is evaluated, and independent rounding becomes the answer; only
      // the final read shows whether it is feasible.
      answer = rounded;
      pc = Pc::kFinalRead;
      return;
    }
    pc = Pc::kCorner;
  }

  // Corner `index` in mixed radix: the first integer variable varies fastest, floor before ceil.
  Point cornerAt(int64_t index) const {
    Point p = x;
    for (size_t j = 0; j < integerVars.size(); ++j) {
      const auto radix = static_cast<int64_t>(candidates[j].size());
      p[integerVars[j]] = candidates[j][static_cast<size_t>(index % radix)];
      index /= radix;
    }
    return p;
  }

  // Reads raw without looking at `refused`, so it may be called only after this very point has
  // been evaluated.
  bool cornerQualifies(const Point& p) const {
    if (!std::isfinite(raw.objective)) return false;
    for (size_t i = 0; i < n; ++i)
      if (!withinBounds(i, p[i])) return false;
    for (size_t i = 0; i < request.constraints.size(); ++i) {
      const SolverConstraint& c = request.constraints[i];
      if (!constraintSatisfied(c.op, constraintValue(i), c.value)) return false;
    }
    return true;
  }

  void finish();
  std::optional<SolverProgress> step();
};

std::optional<SolverProgress> SolverSteps::State::step() {
  // States that need no evaluation break out of the switch and loop on, so a step returns only
  // after an evaluation or at the end.
  for (;;) {
    switch (pc) {
      case Pc::kStageStart: {
        const int64_t remaining = request.maxIterations - iterations;
        if (stage >= std::size(kWeights) || stop != SolverStop::kNone || evaluationLimit || remaining <= 0) {
          pc = Pc::kAfterStages;
          break;
        }
        // A third of the allowance, rounded up: 100 iterations split into 34, 34 and the 32 that
        // remain. A stage that converges early leaves its unused share in the total, but a later
        // stage is still held to perStage.
        const int64_t perStage = std::max<int64_t>(1, (request.maxIterations + 2) / 3);
        budget = std::min(perStage, remaining);
        weight = kWeights[stage];
        stageIterations = 0;
        stageConverged = false;
        simplex.assign(n + 1, Vertex{x, 0});
        // Moves each extra vertex along one axis by 5 percent, and by at least 1: 100 becomes 105
        // and 4 becomes 5. The minimum keeps the simplex from being flat when a variable starts at
        // 0.
        for (size_t i = 0; i < n; ++i) simplex[i + 1].x[i] = x[i] + std::max(1.0, std::fabs(x[i]) * 0.05);
        phase = "seed";
        vertex = 0;
        pc = Pc::kSeed;
        break;
      }
      case Pc::kSeed:
        if (vertex > n) {
          phase = "search";
          pc = Pc::kSearchTop;
          break;
        }
        // The pattern of the search states: the first entry evaluates and returns, and the second
        // finds `resumed` set, skips the call and takes the value. If the evaluation is refused,
        // control falls straight through and penalised gives kBig, so the machine still moves on
        // to a state that checks for the stop.
        if (!resumed && ask(simplex[vertex].x)) return yielded();
        resumed = false;
        simplex[vertex].f = penalised(simplex[vertex].x);
        ++vertex;
        break;
      case Pc::kSearchTop: {
        if (stageIterations >= budget || stop != SolverStop::kNone || evaluationLimit) {
          pc = Pc::kStageEnd;
          break;
        }
        sortSimplex();
        const double best = simplex[0].f, worst = simplex[n].f;
        // Both the values and the points must have closed up. The kBig test matters when no vertex
        // could be judged: their values are then equal, and the zero difference would look like
        // convergence.
        if (best < kBig && std::fabs(worst - best) < request.tolerance &&
            relativeSize() < request.tolerance) {
          stageConverged = true;
          pc = Pc::kStageEnd;
          break;
        }
        // The average of all vertices but the worst, which sits at index n after the sort.
        centroid.assign(n, 0);
        for (size_t j = 0; j < n; ++j) {
          double sum = 0;
          for (size_t i = 0; i < n; ++i) sum += simplex[i].x[j];
          centroid[j] = sum / static_cast<double>(n);
        }
        r.resize(n);
        // Mirrors the worst vertex through the centroid: centroid 3 and worst 5 give 1. From the
        // same numbers, expansion would try -1 and contraction 4.
        for (size_t j = 0; j < n; ++j) r[j] = centroid[j] + 1 * (centroid[j] - simplex[n].x[j]);
        pc = Pc::kReflect;
        break;
      }
      case Pc::kReflect:
        if (!resumed && ask(r)) return yielded();
        resumed = false;
        fr = penalised(r);
        // A new best suggests a good direction, so a point further out is tried. A point that
        // merely beats the second worst is kept. Otherwise the simplex contracts towards its worst
        // vertex, and the reflected point is dropped even if it beat that one.
        if (fr < simplex[0].f) {
          e.resize(n);
          for (size_t j = 0; j < n; ++j) e[j] = centroid[j] + 2 * (r[j] - centroid[j]);
          pc = Pc::kExpand;
        } else if (fr < simplex[n - 1].f) {
          simplex[n] = {r, fr};
          pc = Pc::kIterationDone;
        } else {
          k.resize(n);
          for (size_t j = 0; j < n; ++j) k[j] = centroid[j] + 0.5 * (simplex[n].x[j] - centroid[j]);
          pc = Pc::kContract;
        }
        break;
      case Pc::kExpand: {
        if (!resumed && ask(e)) return yielded();
        resumed = false;
        const double fe = penalised(e);
        // The reflected point already beat the best vertex, so it is kept when the expansion is no
        // better or was refused.
        simplex[n] = fe < fr ? Vertex{e, fe} : Vertex{r, fr};
        pc = Pc::kIterationDone;
        break;
      }
      case Pc::kContract: {
        if (!resumed && ask(k)) return yielded();
        resumed = false;
        const double fk = penalised(k);
        if (fk < simplex[n].f) {
          simplex[n] = {k, fk};
          pc = Pc::kIterationDone;
        } else {
          // Starts at 1 because the best vertex stays in place and the others move halfway towards
          // it.
          vertex = 1;
          pc = Pc::kShrink;
        }
        break;
      }
      case Pc::kShrink:
        if (vertex > n) {
          pc = Pc::kIterationDone;
          break;
        }
        // The move sits inside this test so that it happens once per vertex; repeating it on the
        // resumed entry would halve the distance again and pair the value with a different point.
        if (!resumed) {
          Point& p = simplex[vertex].x;
          for (size_t j = 0; j < n; ++j) p[j] = simplex[0].x[j] + 0.5 * (p[j] - simplex[0].x[j]);
          if (ask(p)) return yielded();
        }
        resumed = false;
        simplex[vertex].f = penalised(simplex[vertex].x);
        ++vertex;
        break;
      case Pc::kIterationDone:
        ++stageIterations;
        ++iterations;
        pc = Pc::kSearchTop;
        break;
      case Pc::kStageEnd:
        // The last iteration may have put a new best point at index n, so the order has to be
        // restored before index 0 is taken.
        sortSimplex();
        x = simplex[0].x;
        converged = stageConverged;
        ++stage;
        pc = Pc::kStageStart;
        break;
      case Pc::kAfterStages:
        // Needed because the penalties only discourage leaving the bounds, and the best vertex may
        // lie slightly outside.
        clampToBounds(x);
        if (integerVars.empty()) {
          answer = x;
          pc = Pc::kFinalRead;
        } else {
          beginIntegerRefinement();
        }
        break;
      case Pc::kCorner: {
        if (corner >= corners) {
          answer = bestCorner ? *bestCorner : rounded;
          pc = Pc::kFinalRead;
          break;
        }
        if (!resumed) {
          cornerPoint = cornerAt(corner);
          // Unlike in the search, a refusal ends this phase at once, with the best corner so far
          // or, failing that, the rounded point.
          if (!ask(cornerPoint)) {
            truncated = true;
            answer = bestCorner ? *bestCorner : rounded;
            pc = Pc::kFinalRead;
            break;
          }
          return yielded();
        }
        resumed = false;
        if (cornerQualifies(cornerPoint)) {
          // Qualifying corners already meet the bounds and constraints, so they are compared on
          // the goal alone, without penalties. On a tie the earlier corner stays.
          const double base = baseObjective(raw.objective);
          if (!bestCorner || base < bestBase) {
            bestCorner = cornerPoint;
            bestBase = base;
          }
        }
        ++corner;
        break;
      }
      case Pc::kFinalRead:
        if (!resumed) {
          // Always made and counted, past the cap and after a stop.
          phase = "final-read";
          ++evaluations;
          // Bypasses ask so that raw belongs to the answer and not to whichever point was tried
          // last; finish builds the whole report from it.
          raw = evaluate(answer);
          return yielded();
        }
        resumed = false;
        finish();
        pc = Pc::kFinished;
        return std::nullopt;
      case Pc::kFinished:
        return std::nullopt;
    }
  }
}

// Must run right after the final read, while raw still holds the numbers for the answer.
void SolverSteps::State::finish() {
  SolverResult& out = result;
  out.objectiveValue = raw.objective;
  out.iterations = iterations;
  out.evaluations = evaluations;
  out.evaluationLimitReached = evaluationLimit;
  out.timeLimitReached = stop == SolverStop::kTimeLimit;
  out.cancelled = stop == SolverStop::kCancelled;
  out.integerSearchTruncated = truncated;

  bool feasible = std::isfinite(raw.objective);
  for (size_t i = 0; i < n; ++i) {
    out.variables.push_back({request.variables[i].cell, answer[i]});
    // A broken bound makes the result infeasible without adding to the violated count, so the
    // message then names no number of constraints.
    if (!withinBounds(i, answer[i])) feasible = false;
  }
  int64_t violated = 0;
  for (size_t i = 0; i < request.constraints.size(); ++i) {
    const SolverConstraint& c = request.constraints[i];
    const double achieved = constraintValue(i);
    SolverConstraintReport report{c.cell,
                                  c.op,
                                  c.value,
                                  achieved,
                                  constraintSatisfied(c.op, achieved, c.value),
                                  constraintViolation(c.op, achieved, c.value)};
    if (!report.satisfied) ++violated;
    out.constraints.push_back(std::move(report));
  }
  out.feasible = feasible && violated == 0;

  if (out.cancelled) {
    out.status = "cancelled";
  } else if (out.timeLimitReached) {
    out.status = "time-limit";
  } else {
    // Reaching the evaluation cap overrides convergence, and it shares the "max-iterations"
    // status; evaluationLimitReached tells the two apart.
    out.status = converged && !evaluationLimit ? "converged" : "max-iterations";
  }

  const std::string m = count(iterations), e = count(evaluations);
  // Optional sentences for the message: w for the work limit, h for a cancel or time limit, q for
  // a cut-short integer search. An empty one drops out. w is used only for infeasible results,
  // since the feasible branch words that limit itself.
  std::string w, h, q;
  if (evaluationLimit)
    w = " Stopped at the 2000-evaluation work limit before the search finished, so the model space was not "
        "fully explored.";
  if (out.cancelled) {
    h = "Cancelled after " + m + " iterations (" + e + " evaluations), so the search did not finish.";
  } else if (out.timeLimitReached) {
    h = "Stopped at the " + js::numberToString(control.timeBudgetMs) + " ms solve time limit after " + m +
        " iterations (" + e + " evaluations), so the search did not finish.";
  }
  if (truncated)
    q = " The integer search did not cover every adjacent corner (over 64 candidates, or stopped at a work "
        "or "
        "time limit), so integer variables were rounded independently and a better \u2014 or the only \u2014 "
        "feasible integer point may have been missed.";
  const std::string notOptimal = " The result satisfies every constraint but may not be optimal.";
  if (out.feasible) {
    if (!h.empty()) {
      out.message = h + notOptimal + q;
    } else if (out.status == "converged") {
      out.message = "Solution found after " + m + " iterations." + q;
    } else if (evaluationLimit) {
      out.message = "Stopped at the 2000-evaluation work limit (" + m + " iterations)." + notOptimal + q;
    } else {
      out.message = "Stopped at the " + count(request.maxIterations) + "-iteration limit." + notOptimal + q;
    }
  } else {
    const std::string tail = w + (h.empty() ? "" : " " + h) + q;
    if (violated > 0) {
      out.message = "No feasible solution found: " + count(violated) +
                    (violated == 1 ? " constraint" : " constraints") + " still violated after " + m +
                    " iterations." + tail;
    } else {
      out.message = "No feasible solution found after " + m + " iterations." + tail;
    }
  }
}

SolverSteps::SolverSteps(SolverRequest request, SolverEvaluate evaluate, std::vector<double> start,
                         SolverControl& control) {
  if (start.size() != request.variables.size())
    throw SolverRequestError("starting point has " + std::to_string(start.size()) + " values for " +
                             std::to_string(request.variables.size()) + " variables");
  s_ = std::make_unique<State>(std::move(request), std::move(evaluate), control);
  // Has to come before the clamp: comparisons with NaN are false, so clamping would leave it in
  // place. A NaN start with a minimum of 2 becomes 0 and then 2.
  for (double& v : start)
    if (!std::isfinite(v)) v = 0;
  s_->x = std::move(start);
  s_->clampToBounds(s_->x);
  for (size_t i = 0; i < s_->n; ++i)
    if (s_->request.variables[i].integer.value_or(false)) s_->integerVars.push_back(i);
}

// Defined here because destroying the owned State needs its full definition.
SolverSteps::~SolverSteps() = default;

std::optional<SolverProgress> SolverSteps::step() { return s_->step(); }

bool SolverSteps::finished() const { return s_->pc == Pc::kFinished; }

// Filled in when the machine finishes; until then it holds only default values.
const SolverResult& SolverSteps::result() const { return s_->result; }

// A constraint whose cell gave no number is written with achieved and residualViolation null and
// satisfied false, so readers must accept null in these fields.
Json solverResultToJson(const SolverResult& r) {
  Json variables = Json::array();
  for (const SolverVariableValue& v : r.variables)
    variables.push_back(Json{{"cell", v.cell}, {"value", finiteOrNull(v.value)}});
  Json constraints = Json::array();
  for (const SolverConstraintReport& c : r.constraints)
    constraints.push_back(Json{{"cell", c.cell},
                               {"operator", c.op},
                               {"value", c.value},
                               {"achieved", finiteOrNull(c.achieved)},
                               {"satisfied", c.satisfied},
                               {"residualViolation", finiteOrNull(c.residualViolation)}});
  // Stays null unless the result carries a cooperative report, which finish does not set.
  Json cooperative = nullptr;
  if (r.cooperative) {
    const SolverCooperativeReport& c = *r.cooperative;
    cooperative = Json{{"policy", Json{{"sliceMs", c.sliceMs},
                                       {"timeBudgetMs", c.timeBudgetMs},
                                       {"maxEvaluations", c.maxEvaluations}}},
                       {"yields", c.yields},
                       {"longestBlockMs", c.longestBlockMs},
                       {"elapsedMs", c.elapsedMs}};
  }
  return Json{{"status", r.status},
              {"objectiveValue", finiteOrNull(r.objectiveValue)},
              {"iterations", r.iterations},
              {"evaluations", r.evaluations},
              {"evaluationLimitReached", r.evaluationLimitReached},
              {"timeLimitReached", r.timeLimitReached},
              {"cancelled", r.cancelled},
              {"integerSearchTruncated", r.integerSearchTruncated},
              {"variables", std::move(variables)},
              {"constraints", std::move(constraints)},
              {"feasible", r.feasible},
              {"message", r.message},
              {"cooperative", std::move(cooperative)}};
}

}  // namespace vg

// The Solver panel's result box: tone, heading and the lines each kind of result shows.
#include "core/analysis/solver_panel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vg {
namespace {

// B1 holds and B2 has no number, yet feasible is true, so each case must first bring the two into
// line by dropping B2 or clearing feasible. A2 has seven decimals to show rounding to six.
SolverResult base() {
  SolverResult r;
  r.status = "converged";
  r.objectiveValue = 1.5;
  r.iterations = 12;
  r.variables = {{"A1", 3}, {"A2", 0.1234567}};
  r.constraints = {{"B1", "<=", 5, 4, true, 0}, {"B2", ">=", 2.5, std::nan(""), false, INFINITY}};
  r.feasible = true;
  r.message = "the engine's message";
  return r;
}

// Collects only the texts, in display order; a line's kind has to be checked separately.
std::vector<std::string> texts(const Json& box) {
  std::vector<std::string> out;
  for (const Json& line : box["lines"]) out.push_back(line["text"].get<std::string>());
  return out;
}

TEST(SolverPanel, ResultBoxes) {
  SolverResult found = base();
  // Removes B2, leaving only a satisfied constraint, which adds no line to the box.
  found.constraints.pop_back();
  Json box = solverResultBox(found, 10000);
  EXPECT_EQ(box["tone"], "green");
  EXPECT_EQ(box["heading"], "Solution Found");
  EXPECT_EQ(texts(box), (std::vector<std::string>{"Objective value: 1.500000", "Iterations: 12",
                                                  "A1 = 3.000000", "A2 = 0.123457", "the engine's message"}));

  SolverResult limited = found;
  limited.status = "time-limit";
  // Setting all three flags at once also pins the order of the notes: they follow the two figure
  // lines, at indexes 2, 3 and 4.
  limited.timeLimitReached = limited.evaluationLimitReached = limited.integerSearchTruncated = true;
  box = solverResultBox(limited, 10000);
  EXPECT_EQ(box["tone"], "yellow");
  EXPECT_EQ(box["heading"], "Approximate Solution");
  EXPECT_EQ(
      texts(box)[2],
      "Too many integer variables to check every nearby whole-number combination \u2014 they were rounded "
      "independently, so a better whole-number answer may exist.");
  EXPECT_EQ(texts(box)[3],
            "Stopped at the 2000-recalculation work limit. The search was cut short, so this is not "
            "necessarily the "
            "best point.");
  EXPECT_EQ(
      texts(box)[4],
      "Stopped after 10 seconds \u2014 this workbook recalculates too slowly to finish the search in that "
      "time. The search was cut short, so this is not necessarily the best point.");

  SolverResult cancelled = found;
  cancelled.status = "cancelled";
  // The point stays feasible, so the heading is still "Approximate Solution", but the box must end
  // by saying the sheet was not changed.
  cancelled.cancelled = true;
  box = solverResultBox(cancelled, 10000);
  EXPECT_EQ(box["heading"], "Approximate Solution");
  EXPECT_EQ(texts(box)[2], "You cancelled this solve, so the search did not finish.");
  EXPECT_EQ(texts(box).back(), "Your sheet was left unchanged.");

  SolverResult infeasible = base();
  infeasible.feasible = false;
  // With no finite objective the box shows a dash in place of the number.
  infeasible.objectiveValue = std::nan("");
  box = solverResultBox(infeasible, 10000);
  EXPECT_EQ(box["tone"], "red");
  EXPECT_EQ(box["heading"], "No Feasible Solution");
  EXPECT_EQ(texts(box),
            (std::vector<std::string>{"Objective value: \u2014", "Iterations: 12", "A1 = 3.000000",
                                      "A2 = 0.123457", "B2 >= 2.5 \u2014 reached \u2014",
                                      "the engine's message", "Your sheet was left unchanged."}));
  // Two figures and two variables come first and the satisfied B1 is skipped, so B2 lands at index
  // 4.
  EXPECT_EQ(box["lines"][4]["kind"], "violated");
}

}  // namespace
}  // namespace vg

// The solver's request check: one row per check and its text, in the order the checks run, and what a
// valid body normalises to.
#include "core/analysis/solver_request.h"

#include <gtest/gtest.h>

namespace vg {
namespace {

Json body(const char* text) { return *parseJson(text).value; }

// A valid request that each row breaks in one place.
const char* const kValid = R"({"objective":{"cell":"C1","goal":"minimize"},"variables":[{"cell":"A1"}]})";

std::string refusal(const Json& request) {
  try {
    parseSolverRequest(request);
  } catch (const SolverRequestError& e) {
    return e.what();
  }
  return "(accepted)";
}

Json with(const char* pointer, Json value) {
  Json b = body(kValid);
  b[Json::json_pointer(pointer)] = std::move(value);
  return b;
}

TEST(SolverRequest, EachCheckAndItsText) {
  Json many = Json::array();
  for (int i = 0; i < 21; ++i) many.push_back(Json{{"cell", "A" + std::to_string(i + 1)}});
  Json tooManyConstraints = Json::array();
  for (int i = 0; i < 51; ++i)
    tooManyConstraints.push_back(Json{{"cell", "B1"}, {"operator", "<="}, {"value", 1}});
  const struct {
    const char* what;
    Json request;
    const char* text;
  } rows[] = {
      {"null body", nullptr, "request body must be a JSON object"},
      {"list body", body("[1]"), "request body must be a JSON object"},
      {"objective missing", body(R"({"variables":[]})"), "objective is required"},
      {"objective a text", body(R"({"objective":"C1"})"), "objective is required"},
      {"goal unknown", with("/objective/goal", "max"),
       "objective.goal must be \"maximize\", \"minimize\" or \"target\""},
      {"goal before cell", body(R"({"objective":{"cell":"??"}})"),
       "objective.goal must be \"maximize\", \"minimize\" or \"target\""},
      {"cell not text", with("/objective/cell", 3),
       "objective.cell must be an A1-style cell reference such as \"C10\""},
      {"cell past ZZ", with("/objective/cell", "AAA1"),
       "objective.cell must be an A1-style cell reference such as \"C10\""},
      {"row past a million", with("/objective/cell", "A1000001"),
       "objective.cell must be an A1-style cell reference such as \"C10\""},
      {"row with a leading zero", with("/objective/cell", "A01"),
       "objective.cell must be an A1-style cell reference such as \"C10\""},
      {"target without value", with("/objective/goal", "target"),
       "objective.targetValue must be a finite number"},
      {"target as text", body(R"({"objective":{"cell":"C1","goal":"target","targetValue":"5"}})"),
       "objective.targetValue must be a finite number"},
      {"target infinite", body(R"({"objective":{"cell":"C1","goal":"target","targetValue":1e400}})"),
       "objective.targetValue must be a finite number"},
      {"target too large", body(R"({"objective":{"cell":"C1","goal":"target","targetValue":-1.5e12}})"),
       "objective.targetValue must be within \u00b11000000000000"},
      {"no variables", with("/variables", Json::array()), "at least one variable cell is required"},
      {"variables not a list", with("/variables", Json::object()), "at least one variable cell is required"},
      {"21 variables", with("/variables", many), "at most 20 variable cells are supported (got 21)"},
      {"variable not an object", with("/variables/1", "B1"), "variables[1] must be an object"},
      {"variable cell", with("/variables/0/cell", "1A"),
       "variables[0].cell must be an A1-style cell reference such as \"C10\""},
      {"variable repeated by case", body(R"({"objective":{"cell":"C1","goal":"minimize"},
         "variables":[{"cell":"a1"},{"cell":" A1 "}]})"),
       "variables[1] repeats cell A1"},
      {"min not a number", with("/variables/0/min", "0"), "variables[0].min must be a finite number"},
      {"max too large", with("/variables/0/max", 2e12),
       "variables[0].max must be within \u00b11000000000000"},
      {"min above max", body(R"({"objective":{"cell":"C1","goal":"minimize"},
         "variables":[{"cell":"A1","min":2.5,"max":-1}]})"),
       "variables[0] has min 2.5 above max -1"},
      {"integer not a boolean", with("/variables/0/integer", 1), "variables[0].integer must be a boolean"},
      {"objective is a variable", with("/objective/cell", "a1"),
       "objective.cell A1 is also a variable cell; the objective must be a separate cell the solver reads, "
       "not "
       "one it sets"},
      {"constraints null", with("/constraints", nullptr), "constraints must be an array"},
      {"constraints an object", with("/constraints", Json::object()), "constraints must be an array"},
      {"51 constraints", with("/constraints", tooManyConstraints),
       "at most 50 constraints are supported (got 51)"},
      {"constraint not an object", with("/constraints", body("[7]")), "constraints[0] must be an object"},
      {"operator before cell", with("/constraints", body(R"([{"cell":"?","operator":"<"}])")),
       "constraints[0].operator must be \"<=\", \">=\" or \"=\""},
      {"constraint cell", with("/constraints", body(R"([{"cell":"B0","operator":"="}])")),
       "constraints[0].cell must be an A1-style cell reference such as \"C10\""},
      {"constraint value missing", with("/constraints", body(R"([{"cell":"B1","operator":"="}])")),
       "constraints[0].value must be a finite number"},
      {"constraint value too large",
       with("/constraints", body(R"([{"cell":"B1","operator":"=","value":1e13}])")),
       "constraints[0].value must be within \u00b11000000000000"},
      {"iterations zero", with("/maxIterations", 0), "maxIterations must be an integer between 1 and 5000"},
      {"iterations fraction", with("/maxIterations", 2.5),
       "maxIterations must be an integer between 1 and 5000"},
      {"iterations too many", with("/maxIterations", 5001),
       "maxIterations must be an integer between 1 and 5000"},
      {"iterations as text", with("/maxIterations", "10"),
       "maxIterations must be an integer between 1 and 5000"},
      {"tolerance too small", with("/tolerance", 1e-16), "tolerance must be a number between 1e-15 and 1"},
      {"tolerance above 1", with("/tolerance", 1.5), "tolerance must be a number between 1e-15 and 1"},
      {"tolerance as boolean", with("/tolerance", true), "tolerance must be a number between 1e-15 and 1"},
  };
  for (const auto& row : rows) EXPECT_EQ(refusal(row.request), row.text) << row.what;
}

TEST(SolverRequest, NormalisesAndDropsUnknownMembers) {
  const SolverRequest r = parseSolverRequest(body(R"({
      "objective": {"cell": " c10 ", "goal": "target", "targetValue": 5, "note": 1},
      "variables": [{"cell": "a1", "min": 0, "max": null, "integer": true}, {"cell": "zz1000000", "integer": null}],
      "constraints": [{"cell": "b2", "operator": ">=", "value": -3}],
      "maxIterations": 12.0, "tolerance": 1, "extra": [1, 2]})"));
  EXPECT_EQ(r.objective.cell, "C10");
  EXPECT_EQ(r.objective.targetValue, 5);
  ASSERT_EQ(r.variables.size(), 2u);
  EXPECT_EQ(r.variables[0].cell, "A1");
  EXPECT_EQ(r.variables[0].min, 0);
  EXPECT_FALSE(r.variables[0].max);
  EXPECT_EQ(r.variables[0].integer, true);
  EXPECT_EQ(r.variables[1].cell, "ZZ1000000");
  EXPECT_FALSE(r.variables[1].integer);
  ASSERT_EQ(r.constraints.size(), 1u);
  EXPECT_EQ(r.constraints[0].cell, "B2");
  EXPECT_EQ(r.constraints[0].op, ">=");
  EXPECT_EQ(r.maxIterations, 12);
  EXPECT_EQ(r.tolerance, 1);

  // Without constraints, iterations and tolerance: no constraints and the defaults.
  const SolverRequest plain = parseSolverRequest(body(kValid));
  EXPECT_TRUE(plain.constraints.empty());
  EXPECT_EQ(plain.maxIterations, 500);
  EXPECT_EQ(plain.tolerance, 1e-8);
  EXPECT_FALSE(plain.objective.targetValue);  // only for "target"
}

TEST(SolverRequest, CellReferences) {
  const struct {
    const char* text;
    std::optional<CellAddress> address;
  } rows[] = {
      {"A1", CellAddress{0, 0}},     {" zz1000000\t", CellAddress{999'999, 701}},
      {"AB12", CellAddress{11, 27}}, {"ZZ1000001", std::nullopt},
      {"AAA1", std::nullopt},        {"A0", std::nullopt},
      {"A12345678", std::nullopt},   {"$A$1", std::nullopt},
      {"A1:B2", std::nullopt},       {"", std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(parseSolverCellRef(row.text), row.address) << row.text;
}

}  // namespace
}  // namespace vg

#include "core/formula/evaluator.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <ucontext.h>

#include <cmath>
#include <stdexcept>

#include "core/formula/formula_test_support.h"
#include "core/formula/limits.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/common_interface_defs.h>
#endif

namespace vg {
namespace {

// Sanitizer builds (./dev sanitize) give every frame red zones and bookkeeping: a few times the stack
// per nesting level, so the stacks below grow with them.
#ifdef VG_SANITIZED
constexpr size_t kStackScale = 4;
#else
constexpr size_t kStackScale = 1;
#endif

struct Case {
  const char* formula;
  CellValue expected;
};

void expectAll(const TestBook& book, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    CellValue got = book.eval(c.formula);
    EXPECT_TRUE(sameValue(got, c.expected)) << "=" << c.formula << " gave " << testing::PrintToString(got)
                                            << ", expected " << testing::PrintToString(c.expected);
  }
}

TEST(Evaluator, OperatorsAndCoercions) {
  TestBook book;  // A1 and A2 stay empty
  book.set("B1", "#oops");
  book.set("B2", "#N/A");
  book.set("C1", true);
  book.set("C2", "10");
  expectAll(book, {
                      // "=" compares texts ignoring case, everything else by kind and value
                      {"\"abc\"=\"ABC\"", true},
                      {"1=\"1\"", false},
                      {"TRUE=1", false},
                      {"A1=0", false},
                      {"A1=\"\"", false},
                      {"A1=A2", true},
                      {"\"A\"<>\"a\"", false},
                      {"C2=10", false},
                      // ordering compares leading numbers: texts without one are 0
                      {"\"b\">\"a\"", false},
                      {"\"10\">\"9\"", true},
                      {"\"abc\"<\"abd\"", false},
                      {"C2>9", true},
                      // errors: the left one wins, and texts beginning with "#" are errors
                      {"1/0", CellValue(err::kDiv0)},
                      {"(1/0)+B2", CellValue(err::kDiv0)},
                      {"B2+1/0", CellValue(err::kNA)},
                      {"B1&\"x\"", "#oops"},
                      {"-B1", "#oops"},
                      {"B1=B1", "#oops"},
                      // arithmetic through toNumber
                      {"\"12abc\"*1", 12.0},
                      {"\"1e3\"+0", 1000.0},
                      {"\" -2.5x\"+0", -2.5},
                      {"\"1,000\"+0", 1.0},
                      {"TRUE+TRUE", 2.0},
                      {"A1+1", 1.0},
                      {"-\"3\"", -3.0},
                      {"5%", 0.05},
                      {"-5%", -0.05},
                      {"0^0", 1.0},
                      {"(-8)^(1/3)", NAN},
                      {"2^3^2", 64.0},
                      {"-2^2", 4.0},
                      {"2^-1", 0.5},
                      {"1/0.0", CellValue(err::kDiv0)},
                      // "&" through toText
                      {"1+2&3", "33"},
                      {"\"a\"&TRUE", "atrue"},
                      {"(0.1+0.2)&\"\"", "0.30000000000000004"},
                      {"A1&\"x\"", "x"},
                      {"C1&1", "true1"},
                      {"1<2<3", true},  // TRUE (1) < 3
                      {"\"a\"&\"b\"=\"ab\"", "afalse"},
                      {"A1:A3", CellValue(err::kValue)},
                  });
}

TEST(Evaluator, UnicodeTextsCompareIgnoringCase) {
  TestBook book;
  expectAll(book, {{"\"ÄÖÜ straße\"=\"äöü STRASSE\"", false}, {"\"ÄÖÜ\"=\"äöü\"", true}});
}

TEST(Evaluator, ParseFailuresBecomeErrorWithTheirText) {
  TestBook book;
  EvalResult r = book.result("1+");
  EXPECT_EQ(r.value, CellValue(err::kError));
  EXPECT_EQ(r.error, "Unexpected token: EOF ()");
  EXPECT_TRUE(r.deps.empty());
  EXPECT_EQ(book.result("1E5").error, "Unexpected token after expression");
  EXPECT_FALSE(book.result("1+1").error.has_value());
}

TEST(Evaluator, LetAndLambdaBindings) {
  TestBook book;
  book.set("A1", 10.0);
  book.name("X", "A1");
  expectAll(book, {
                      {"LET(x, 5, y, x*2, y+1)", 11.0},
                      {"LET(x, 2, y, x+1, x*y)", 6.0},
                      {"LET(x, 1, LET(y, 2, x+y))", 3.0},
                      {"LET(x, 1, x, 2, x)", 2.0},    // a later binding hides an earlier one
                      {"LET(x, 5, x)", 5.0},          // a binding hides the workbook name X
                      {"0+X", 10.0},                  // which reads A1 outside
                      {"LET(x, 5, SUM(x, 1))", 6.0},  // bound names inside flattened lists
                      {"LET(x, 1/0, x+1)", CellValue(err::kDiv0)},
                      {"LET(x, 2)", CellValue(err::kValue)},
                      {"LET(x, 1, y, 2)", CellValue(err::kValue)},
                      {"LET(1, 2, 3)", CellValue(err::kName)},
                      {"0+LET(x1, 5, 1)", CellValue(err::kName)},
                      {"LET(x1, 5, 1)", 1.0},  // the spilling form takes a reference as a name
                      {"LAMBDA(x, x*2)(5)", 10.0},
                      {"LAMBDA(x, y, x+y)(1)", CellValue(err::kValue)},
                      {"LAMBDA(42)()", 42.0},
                      {"LAMBDA(x, x+1)", CellValue(err::kCalc)},
                      {"1+LAMBDA(x, x+1)", CellValue(err::kCalc)},
                      {"1+LAMBDA()", CellValue(err::kValue)},
                      {"LAMBDA(x, x+1)(2)", 3.0},
                  });
}

// Inside a LET the operators compare more loosely than at the top level: identical values, or equal
// numbers. Two texts that do not both begin with a number still compare as texts.
TEST(Evaluator, ComparisonsInsideAndOutsideLet) {
  TestBook book;  // A1 empty
  expectAll(book, {
                      {"LET(x, 1, x=\"1\")", true},
                      {"1=\"1\"", false},
                      {"LET(x, TRUE, x=1)", true},
                      {"LET(x, 0, x=A1)", true},
                      {"LET(x, \"\", x=A1)", true},
                      {"LET(x, \"abc\", x=\"ABC\")", true},
                      {"LET(x, \"b\", x=\"a\")", false},
                      {"LET(x, \"b\", x<>\"a\")", true},
                      {"LET(x, \"1.0\", x=\"1\")", true},
                      {"LET(x, \"abc\", x=0)", true},  // a text against a number: by numbers
                      {"LET(x, \"10\", x>\"9\")", true},
                      {"LET(x, \"#N/A\", x=1)", "#N/A"},
                  });
}

TEST(Evaluator, WorkbookNames) {
  TestBook book;
  SheetIndex other = book.addSheet("Other");
  book.set("B2", 21.0);
  book.set("B3", 4.0);
  book.set("B2", 100.0, other);
  book.name("PRICE", "B2");
  book.name("PRICES", "B2:B3");
  book.name("FAR", "B2", "other");  // sheet matched ignoring case
  book.name("GONE", "B2", "Deleted");
  book.formulaName("DOUBLE", "=LAMBDA(x, x*2)");
  book.formulaName("TWICE", "LAMBDA(v, v*2)");
  book.formulaName("MYNAME", "=A1+1");
  book.formulaName("BROKEN", "=LAMBDA(x,");
  book.formulaName("JOIN2", "=LAMBDA(a, b, a&\"|\"&b)");
  book.formulaName("ADDY", "=LAMBDA(x, x+y)");
  book.formulaName("APPLY", "=LAMBDA(g, g(1))");
  book.formulaName("EMPTY", "=LAMBDA()");
  book.formulaName("FACT", "=LAMBDA(n, IF(n<=1, 1, n*FACT(n-1)))");
  expectAll(book, {
                      {"Price*2", 42.0},
                      {"price", 21.0},
                      {"Prices", CellValue(err::kValue)},
                      {"SUM(Prices)", 25.0},
                      {"Far", 100.0},
                      {"Gone", CellValue(err::kRef)},
                      {"Nobody", CellValue(err::kName)},
                      {"DOUBLE(21)", 42.0},
                      {"double(21)", 42.0},
                      {"Double", CellValue(err::kCalc)},
                      {"TWICE(4)", 8.0},
                      {"TWICE(Price)", 42.0},
                      {"MYNAME", CellValue(err::kName)},
                      {"MYNAME(1)", CellValue(err::kName)},
                      {"BROKEN(1)", CellValue(err::kName)},
                      {"EMPTY(1)", CellValue(err::kName)},
                      {"UNKNOWNFN(4)", CellValue(err::kName)},
                      {"JOIN2(\"x\")", "x|"},                 // a missing argument binds the empty text
                      {"JOIN2(\"x\", \"y\", \"z\")", "x|y"},  // extra arguments are ignored
                      {"LET(y, 3, ADDY(1))", CellValue(err::kName)},  // the caller's names are not visible
                      {"LET(y, 3, DOUBLE(y))", 6.0},  // but its arguments are evaluated with them
                      {"APPLY(7)", 7.0},              // a parameter called like a function is its value
                      {"FACT(5)", 120.0},
                      {"SUM(1, DOUBLE(2))", 5.0},
                  });
}

TEST(Evaluator, ResolvedNamesStandForTheirNodes) {
  TestBook book;
  book.name("ONE", "B2", "Other");
  book.name("BOX", "A1:C3");
  book.formulaName("F", "LAMBDA(x, x)");
  book.formulaName("G", "A1");
  FormulaTreePtr tree = parseFormulaUncached("A1+2");
  EXPECT_EQ(describeNode(resolveNamedRange("one", book.hooks).node()),
            describeNode(parseFormulaUncached("Other!B2")->root()));
  EXPECT_EQ(describeNode(resolveNamedRange("BOX", book.hooks).node()),
            describeNode(parseFormulaUncached("A1:C3")->root()));
  EXPECT_EQ(describeNode(resolveNamedRange("F", book.hooks).node()),
            describeNode(parseFormulaUncached("LAMBDA(x, x)")->root()));
  EXPECT_EQ(resolveNamedRange("G", book.hooks).node().text, "#NAME?");
  EXPECT_EQ(resolveNamedRange("NOBODY", book.hooks).node().text, "#NAME?");
  EXPECT_EQ(&resolveNamedRef(tree->root(), book.hooks).node(), &tree->root());  // not a name: itself
}

TEST(Evaluator, SheetReferencesMatchIgnoringCaseAndMissingSheetsAreRefErrors) {
  TestBook book;
  SheetIndex second = book.addSheet("Sheet 2");
  book.set("A1", 1.0);
  book.set("A1", 5.0, second);
  book.set("A2", 6.0, second);
  expectAll(book, {
                      {"'Sheet 2'!A1", 5.0},
                      {"'SHEET 2'!A1+1", 6.0},
                      {"SUM('sheet 2'!A1:A2)", 11.0},
                      {"Sheet1!A1", 1.0},
                      {"Nope!A1", CellValue(err::kRef)},
                      {"Nope!A1+1", CellValue(err::kRef)},
                      {"SUM(Nope!A1:A3)", CellValue(err::kRef)},
                      {"SUM(Nope!A1:A3, 1/0)", CellValue(err::kRef)},
                  });
}

TEST(Evaluator, SpillReferencesReadTheWholeSpill) {
  TestBook book;
  book.set("A1", 1.0);
  book.set("A2", 2.0);
  book.set("B2", 3.0);
  book.set("C1", 7.0);
  book.reader.setSpill(kCurrentSheet, 0, 0, CellRect{0, 0, 1, 1});
  expectAll(book, {
                      {"SUM(A1#)", 6.0},
                      {"A1#", CellValue(err::kValue)},
                      {"C1#", CellValue(err::kRef)},
                      {"SUM(C1#)", CellValue(err::kRef)},
                      {"SUM(Nope!A1#)", CellValue(err::kRef)},
                  });
}

TEST(Evaluator, ThreeDimensionalReferences) {
  TestBook book;
  for (const char* name : {"Sheet2", "Sheet3", "Sheet4"}) {
    SheetIndex s = book.addSheet(name);
    book.set("A1", 10.0, s);
    book.set("B2", 1.0, s);
  }
  book.set("A1", 1.0);
  expectAll(book, {
                      {"SUM(Sheet1:Sheet3!A1)", 21.0},
                      {"SUM(sheet3:SHEET1!A1)", 21.0},
                      {"SUM(Sheet2:Sheet4!A1:B2)", 33.0},
                      {"SUM(Sheet1:Nope!A1)", 0.0},
                      {"Sheet1:Sheet3!A1", CellValue(err::kValue)},
                  });
}

TEST(Evaluator, SpillingFormulasGiveAGridOnlyAsTheWholeFormula) {
  TestBook book;
  EvalResult whole = book.result("SEQUENCE(3, 2)");
  ASSERT_TRUE(whole.array.has_value());
  EXPECT_EQ(*whole.array, (ArrayValue{{1.0, 2.0}, {3.0, 4.0}, {5.0, 6.0}}));
  EXPECT_EQ(whole.value, CellValue(1.0));

  EvalResult paren = book.result("(SEQUENCE(3, 1, 7))");
  EXPECT_FALSE(paren.array.has_value());
  EXPECT_EQ(paren.value, CellValue(7.0));

  EvalResult let = book.result("LET(x, 4, x+1)");
  ASSERT_TRUE(let.array.has_value());
  EXPECT_EQ(*let.array, (ArrayValue{{5.0}}));
}

TEST(Evaluator, DependenciesAreListed) {
  TestBook book;
  book.name("PAIR", "C1:C2");
  EvalResult r = book.result("A1+SUM(B1:B2, Pair)");
  EXPECT_EQ(r.deps, (std::vector<PackedKey>{packKey(0, 0), packKey(0, 1), packKey(1, 1), packKey(0, 2),
                                            packKey(1, 2)}));
  EXPECT_TRUE(book.result("A1+").deps.empty());  // nothing is kept of a failed evaluation
  EXPECT_TRUE(book.result("IF()+A1").deps.empty());
}

TEST(Evaluator, CallbackReaderServesPlainGetCell) {
  std::vector<std::string> asked;
  auto getCell = [&](int32_t row, int32_t col, std::optional<std::string_view> sheet) -> CellValue {
    asked.push_back(std::string(sheet.value_or("-")) + ":" + std::to_string(row) + "," + std::to_string(col));
    return static_cast<double>(row * 10 + col);
  };
  EXPECT_EQ(evaluateFormula("B3+Other!A2+SUM(A1:A2)", getCell).value, CellValue(21.0 + 10.0 + 10.0));
  EXPECT_EQ(asked, (std::vector<std::string>{"-:2,1", "Other:1,0", "-:0,0", "-:1,0"}));
  // Without sparse storage behind it, a reader will not walk billions of positions one by one.
  EXPECT_EQ(evaluateFormula("SUM(A1:XFD1048576)", getCell).value, CellValue(err::kNum));
}

// --- nesting -------------------------------------------------------------------------------------------

TEST(Evaluator, RunawayRecursionEndsAsErrorNotACrash) {
  TestBook book;
  book.formulaName("LOOP", "=LAMBDA(n, LOOP(n+1))");
  book.set("A1", "EVALUATE(A1)");
  book.set("A2", "1+EVALUATE(A2)");
  // IFERROR catches failures, but not running out of nesting: the formula still ends as "#ERROR!".
  for (const char* formula : {"LOOP(1)", "EVALUATE(A1)", "EVALUATE(A2)", "1+LOOP(1)", "IFERROR(LOOP(1), 0)",
                              "IFERROR(EVALUATE(A1), 0)"}) {
    EvalResult r = book.result(formula);
    EXPECT_EQ(r.value, CellValue(err::kError)) << formula;
    EXPECT_EQ(r.error, "Formula is nested too deeply") << formula;
  }
}

TEST(Evaluator, DeepButAllowedNestingEvaluates) {
  TestBook book;
  // The parser allows kMaxNestingDepth levels; evaluation of the deepest tree it builds must fit too.
  const int depth = kMaxNestingDepth - 8;
  std::string nested = std::string(depth, '(') + "1" + std::string(depth, ')');
  EXPECT_EQ(book.eval(nested), CellValue(1.0));
  std::string sums;
  for (int i = 0; i < depth / 2; ++i) sums += "SUM(";
  sums += "1";
  for (int i = 0; i < depth / 2; ++i) sums += ")";
  EXPECT_EQ(book.eval(sums), CellValue(1.0));
  // EVALUATE of a text nested past the limit fails the formula rather than giving "#VALUE!".
  book.set("A1", std::string(kMaxNestingDepth + 5, '(') + "1" + std::string(kMaxNestingDepth + 5, ')'));
  EXPECT_EQ(book.eval("EVALUATE(A1)"), CellValue(err::kError));
  book.set("A2", "1+");
  EXPECT_EQ(book.eval("EVALUATE(A2)"), CellValue(err::kValue));
}

// Runs `body` on a thread whose stack is exactly `stackBytes`.
void runWithStack(size_t stackBytes, void (*body)()) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* fn) -> void* {
                  reinterpret_cast<void (*)()>(fn)();
                  return nullptr;
                },
                reinterpret_cast<void*>(body)),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

// The figure the engine documents: a thread with kEvaluationStackBytes of stack holds evaluation at the
// full nesting limit, so runaway recursion ends on the nesting count, not on the stack guard.
TEST(Evaluator, FullNestingFitsTheDocumentedStack) {
  runWithStack(kEvaluationStackBytes * kStackScale, [] {
    TestBook book;
    book.formulaName("LOOP", "=LAMBDA(n, IF(n>0, LOOP(n+1), 0))");
    book.set("A1", "EVALUATE(A1)");
    for (const char* formula : {"LOOP(1)", "EVALUATE(A1)"}) {
      EvalResult r = book.result(formula);
      EXPECT_EQ(r.value, CellValue(err::kError));
      EXPECT_EQ(r.error, "Formula is nested too deeply");
    }
  });
}

// On a thread with a small stack the guard stops evaluation before the stack runs out.
TEST(Evaluator, SmallStackEndsAsErrorNotACrash) {
  runWithStack(256 * 1024 * kStackScale, [] {
    TestBook book;
    book.formulaName("LOOP", "=LAMBDA(n, IF(n>0, LOOP(n+1), 0))");
    EXPECT_EQ(book.eval("LOOP(1)"), CellValue(err::kError));
  });
}

// AddressSanitizer tracks which stack is running. A fiber that does not announce its switches leaves it
// with the thread's stack bounds, so an exception unwinding the fiber's frames cannot clear their poison
// and the next frames there are reported as overflows. Every switch is announced as a real fiber would.
#ifdef __SANITIZE_ADDRESS__
void leavingFor(void** fakeStack, const void* bottom, size_t size) {
  __sanitizer_start_switch_fiber(fakeStack, bottom, size);
}
void arrived(void* fakeStack, const void** previousBottom, size_t* previousSize) {
  __sanitizer_finish_switch_fiber(fakeStack, previousBottom, previousSize);
}
#else
void leavingFor(void**, const void*, size_t) {}
void arrived(void*, const void**, size_t*) {}
#endif

// Evaluation inside a coroutine or fiber whose stack is not the thread's: the stack guard must not mistake
// it for an exhausted stack.
TEST(Evaluator, EvaluatesOnAStackOfItsOwn) {
  static ucontext_t caller;
  static ucontext_t fiber;
  static std::vector<EvalResult> results;
  static const void* callerBottom = nullptr;
  static size_t callerSize = 0;
  results.clear();
  std::vector<char> stack(kEvaluationStackBytes * kStackScale);
  getcontext(&fiber);
  fiber.uc_stack.ss_sp = stack.data();
  fiber.uc_stack.ss_size = stack.size();
  fiber.uc_link = &caller;
  makecontext(
      &fiber,
      [] {
        arrived(nullptr, &callerBottom, &callerSize);
        {
          TestBook book;
          book.formulaName("LOOP", "=LAMBDA(n, LOOP(n+1))");
          results.push_back(book.result("1+1"));
          results.push_back(book.result("LOOP(1)"));
        }
        leavingFor(nullptr, callerBottom, callerSize);  // for good: the fiber's own bookkeeping goes
      },
      0);
  void* callerFakeStack = nullptr;
  leavingFor(&callerFakeStack, stack.data(), stack.size());
  const int swapped = swapcontext(&caller, &fiber);
  arrived(callerFakeStack, nullptr, nullptr);
  ASSERT_EQ(swapped, 0);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].value, CellValue(2.0));
  EXPECT_EQ(results[1].error, "Formula is nested too deeply");
}

// --- hooks ---------------------------------------------------------------------------------------------

TEST(EngineHooks, EmptySlotsAnswerNothingAndInstalledOnesAreCalled) {
  EngineHooks hooks;
  EXPECT_FALSE(hooks.namedRange("X"));
  EXPECT_FALSE(hooks.sheetList());
  EXPECT_FALSE(hooks.isFormula(0, 0, std::nullopt));
  EXPECT_FALSE(hooks.webImport("http://x", "csv", std::nullopt));
  EXPECT_FALSE(hooks.importRange("a.vgw", "A1:B2"));
  EXPECT_FALSE(hooks.ai("prompt", ""));
  EXPECT_FALSE(hooks.js("return 1", "[]"));

  std::string seen;
  hooks.setWebImportResolver([&](std::string_view url, std::string_view kind, std::optional<double> index) {
    seen = std::string(url) + " " + std::string(kind) + " " + std::to_string(index.value_or(-1));
    return std::optional<CellValue>(CellValue("body"));
  });
  hooks.setImportRangeResolver([](std::string_view, std::string_view) { return std::optional<CellValue>(); });
  hooks.setAiResolver([](std::string_view p, std::string_view c) {
    return std::optional<CellValue>(CellValue(std::string(p) + "/" + std::string(c)));
  });
  hooks.setJsResolver([](std::string_view, std::string_view argsJson) {
    return std::optional<CellValue>(static_cast<double>(argsJson.size()));
  });
  hooks.setIsFormulaProbe(
      [](int32_t row, int32_t, std::optional<std::string_view> sheet) { return row == 2 && sheet == "S"; });
  EXPECT_EQ(hooks.webImport("u", "table", 2.0), CellValue("body"));
  EXPECT_EQ(seen, "u table 2.000000");
  EXPECT_FALSE(hooks.importRange("a", "b"));  // "not there yet"
  EXPECT_EQ(hooks.ai("p", "c"), CellValue("p/c"));
  EXPECT_EQ(hooks.js("code", "[1,null]"), CellValue(8.0));
  EXPECT_TRUE(hooks.isFormula(2, 0, "S"));
  EXPECT_FALSE(hooks.isFormula(2, 0, std::nullopt));
}

TEST(EngineHooks, EvaluatingSheetIdIsRestoredAfterAFailure) {
  EngineHooks hooks;
  EXPECT_FALSE(hooks.getEvaluatingSheetId());
  {
    EvaluatingSheetScope outer(hooks, "sheet_1");
    try {
      EvaluatingSheetScope inner(hooks, "sheet_2");
      EXPECT_EQ(hooks.getEvaluatingSheetId(), "sheet_2");
      throw std::runtime_error("recalculation failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(hooks.getEvaluatingSheetId(), "sheet_1");
  }
  EXPECT_FALSE(hooks.getEvaluatingSheetId());
}

}  // namespace
}  // namespace vg

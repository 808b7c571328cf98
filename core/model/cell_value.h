// The value of a cell or of any formula expression: empty, number, text or boolean. There is no separate
// error kind: a text whose first character is '#' is an error wherever errors are tested for, which is
// also how a typed "#N/A" behaves. Plain value type, cheap to move.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vg {

struct Empty {
  friend bool operator==(Empty, Empty) { return true; }
};

class CellValue {
 public:
  CellValue() = default;
  CellValue(Empty) {}
  CellValue(double n) : v_(n) {}
  CellValue(int n) : v_(static_cast<double>(n)) {}
  CellValue(bool b) : v_(b) {}
  CellValue(std::string s) : v_(std::move(s)) {}
  CellValue(std::string_view s) : v_(std::string(s)) {}
  CellValue(const char* s) : v_(std::string(s)) {}

  bool isEmpty() const { return std::holds_alternative<Empty>(v_); }
  bool isNumber() const { return std::holds_alternative<double>(v_); }
  bool isBool() const { return std::holds_alternative<bool>(v_); }
  bool isText() const { return std::holds_alternative<std::string>(v_); }
  // A text starting with '#'.
  bool isError() const {
    const auto* s = std::get_if<std::string>(&v_);
    return s && !s->empty() && (*s)[0] == '#';
  }

  double number() const { return std::get<double>(v_); }
  bool boolean() const { return std::get<bool>(v_); }
  const std::string& text() const { return std::get<std::string>(v_); }

  const double* ifNumber() const { return std::get_if<double>(&v_); }
  const std::string* ifText() const { return std::get_if<std::string>(&v_); }
  const bool* ifBool() const { return std::get_if<bool>(&v_); }

  const std::variant<Empty, double, bool, std::string>& raw() const { return v_; }

  friend bool operator==(const CellValue& a, const CellValue& b) { return a.v_ == b.v_; }

 private:
  std::variant<Empty, double, bool, std::string> v_;
};

// A grid of values: a list of rows, each a list of values. Rows may differ in length; the empty grid has
// no rows. What spilling formulas produce.
using ArrayValue = std::vector<std::vector<CellValue>>;

// The error texts the engine produces.
namespace err {
inline constexpr std::string_view kNull = "#NULL!";
inline constexpr std::string_view kDiv0 = "#DIV/0!";
inline constexpr std::string_view kValue = "#VALUE!";
inline constexpr std::string_view kRef = "#REF!";
inline constexpr std::string_view kName = "#NAME?";
inline constexpr std::string_view kNum = "#NUM!";
inline constexpr std::string_view kNA = "#N/A";
inline constexpr std::string_view kError = "#ERROR!";
inline constexpr std::string_view kCircular = "#CIRCULAR!";
inline constexpr std::string_view kSpill = "#SPILL!";
inline constexpr std::string_view kCalc = "#CALC!";
inline constexpr std::string_view kBlocked = "#BLOCKED!";
inline constexpr std::string_view kTimeout = "#TIMEOUT!";
inline constexpr std::string_view kGettingData = "#GETTING_DATA";
inline constexpr std::string_view kComputing = "#COMPUTING";
}  // namespace err

}  // namespace vg

#include "core/rules/validation_expression.h"

#include <cmath>
#include <functional>

#include "core/support/js_number.h"
#include "core/support/utf.h"

namespace vg {
namespace {

using Kind = ValidationTokenKind;
using Value = ValidationExpressionValue;

bool isAsciiWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Skips white space (in the script sense) from `pos`.
std::size_t skipSpace(std::string_view s, std::size_t pos) {
  while (pos < s.size()) {
    std::size_t next = pos;
    if (!js::isJsWhiteSpace(utf::decodeNext(s, next))) break;
    pos = next;
  }
  return pos;
}

// `word` (upper case) at `pos`, letters in any case; answers the position after it or npos.
std::size_t matchWord(std::string_view s, std::size_t pos, std::string_view word) {
  if (s.size() - pos < word.size()) return std::string_view::npos;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upper(s[pos + i]) != word[i]) return std::string_view::npos;
  }
  return pos + word.size();
}

// "NAME(" blanks "VALUE" blanks, then for MOD "," blanks digits blanks, then ")". Answers the end or npos;
// `digits` gets MOD's divisor text.
std::size_t matchHelper(std::string_view s, std::size_t pos, std::string_view name, bool withDivisor,
                        std::string_view& digits) {
  std::size_t p = matchWord(s, pos, name);
  if (p == std::string_view::npos || p >= s.size() || s[p] != '(') return std::string_view::npos;
  p = matchWord(s, skipSpace(s, p + 1), "VALUE");
  if (p == std::string_view::npos) return p;
  p = skipSpace(s, p);
  if (withDivisor) {
    if (p >= s.size() || s[p] != ',') return std::string_view::npos;
    p = skipSpace(s, p + 1);
    const std::size_t start = p;
    while (p < s.size() && isDigit(s[p])) ++p;
    if (p == start) return std::string_view::npos;
    digits = s.substr(start, p - start);
    p = skipSpace(s, p);
  }
  if (p >= s.size() || s[p] != ')') return std::string_view::npos;
  return p + 1;
}

// One left-to-right replace-all pass of `name`'s helper form.
std::string replaceHelper(std::string_view s, std::string_view name, bool withDivisor,
                          const std::function<std::string(std::string_view)>& replacement) {
  std::string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::string_view digits;
    if (upper(s[pos]) == name[0]) {
      const std::size_t end = matchHelper(s, pos, name, withDivisor, digits);
      if (end != std::string_view::npos) {
        out += replacement(digits);
        pos = end;
        continue;
      }
    }
    out += s[pos++];
  }
  return out;
}

std::string valueText(const CellValue& v) {
  if (const double* n = v.ifNumber()) return js::numberToString(*n);
  if (const bool* b = v.ifBool()) return *b ? "true" : "false";
  if (const std::string* t = v.ifText()) return *t;
  return {};
}

double floatOf(const Value& v) {
  if (const double* n = std::get_if<double>(&v)) return *n;
  return js::parseFloat(std::get<std::string>(v));
}

std::string textOf(const Value& v) {
  if (const double* n = std::get_if<double>(&v)) return js::numberToString(*n);
  return std::get<std::string>(v);
}

class Evaluator {
 public:
  explicit Evaluator(const std::vector<ValidationToken>& tokens) : tokens_(tokens) {}

  Value comparison() {
    Value left = sum();
    const ValidationToken& t = peek();
    if (t.kind != Kind::kOperator) return left;
    const std::string& op = t.text;
    if (op != "=" && op != "==" && op != "!=" && op != "<" && op != ">" && op != "<=" && op != ">=")
      return left;
    const std::string opText = op;
    ++at_;
    Value right = sum();
    const double l = floatOf(left), r = floatOf(right);
    bool result;
    if (!std::isnan(l) && !std::isnan(r)) {
      if (opText == "=" || opText == "==")
        result = l == r;
      else if (opText == "!=")
        result = l != r;
      else if (opText == "<")
        result = l < r;
      else if (opText == ">")
        result = l > r;
      else if (opText == "<=")
        result = l <= r;
      else
        result = l >= r;
    } else if (opText == "=" || opText == "==") {
      result = textOf(left) == textOf(right);
    } else if (opText == "!=") {
      result = textOf(left) != textOf(right);
    } else {
      result = false;
    }
    return result ? 1.0 : 0.0;
  }

 private:
  struct Depth {
    explicit Depth(Evaluator& e) : e_(e) {
      if (++e_.depth_ > kMaxValidationExpressionDepth) throw ValidationExpressionTooDeep();
    }
    ~Depth() { --e_.depth_; }
    Evaluator& e_;
  };

  const ValidationToken& peek() const { return tokens_[at_ < tokens_.size() ? at_ : tokens_.size() - 1]; }
  bool isOp(std::string_view op) const { return peek().kind == Kind::kOperator && peek().text == op; }

  Value sum() {
    Value left = product();
    while (isOp("+") || isOp("-")) {
      const bool plus = isOp("+");
      ++at_;
      const double r = floatOf(product());
      left = plus ? floatOf(left) + r : floatOf(left) - r;
    }
    return left;
  }

  Value product() {
    Value left = unary();
    while (isOp("*") || isOp("/") || isOp("%")) {
      const char op = peek().text[0];
      ++at_;
      const double l = floatOf(left), r = floatOf(unary());
      if (op == '*')
        left = l * r;
      else if (r == 0)
        left = 0.0;
      else
        left = op == '/' ? l / r : std::fmod(l, r);
    }
    return left;
  }

  Value unary() {
    if (isOp("-")) {
      ++at_;
      Depth guard(*this);
      return -floatOf(unary());
    }
    if (isOp("+")) {
      ++at_;
      Depth guard(*this);
      return unary();
    }
    return primary();
  }

  Value primary() {
    const ValidationToken& t = peek();
    switch (t.kind) {
      case Kind::kEnd:
        return 0.0;
      case Kind::kNumber:
        ++at_;
        return t.number;
      case Kind::kString:
        ++at_;
        return t.text;
      case Kind::kFunction:
        return function();
      case Kind::kOperator:
        if (t.text == "(") {
          ++at_;
          Depth guard(*this);
          Value inner = comparison();
          if (isOp(")")) ++at_;
          return inner;
        }
        [[fallthrough]];
      default:
        ++at_;
        return 0.0;
    }
  }

  // AND(a, b, ...), OR(...), NOT(a): each argument a comparison, judged truthy or not.
  Value function() {
    Depth guard(*this);
    const std::string name = peek().text;
    ++at_;
    if (isOp("(")) ++at_;
    std::vector<bool> args;
    while (peek().kind != Kind::kEnd && !isOp(")")) {
      args.push_back(isTruthy(comparison()));
      if (peek().kind != Kind::kComma) break;
      ++at_;
    }
    if (isOp(")")) ++at_;
    bool result;
    if (name == "AND") {
      result = true;
      for (bool a : args) result = result && a;
    } else if (name == "OR") {
      result = false;
      for (bool a : args) result = result || a;
    } else {
      result = args.empty() || !args.front();
    }
    return result ? 1.0 : 0.0;
  }

  const std::vector<ValidationToken>& tokens_;
  std::size_t at_ = 0;
  int depth_ = 0;
};

}  // namespace

std::vector<ValidationToken> tokenizeValidationExpression(std::string_view s) {
  std::vector<ValidationToken> out;
  // Parenthesis depth, and the depths at which an open function's arguments are split at commas.
  int depth = 0;
  std::vector<int> argumentDepths;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t') {
      ++i;
      continue;
    }
    if (c == '"') {
      std::string text;
      ++i;
      while (i < s.size() && s[i] != '"') {
        if (s[i] == '\\' && i + 1 < s.size()) ++i;
        text += s[i++];
      }
      if (i < s.size()) ++i;  // the closing quote
      out.push_back({Kind::kString, 0, std::move(text)});
      continue;
    }
    if (isDigit(c) || c == '.') {
      const std::size_t start = i;
      while (i < s.size() && (isDigit(s[i]) || s[i] == '.')) ++i;
      out.push_back({Kind::kNumber, js::parseFloat(s.substr(start, i - start)), {}});
      continue;
    }
    if (isAsciiLetter(c)) {
      const std::size_t start = i;
      while (i < s.size() && isAsciiLetter(s[i])) ++i;
      const bool wordStart = start == 0 || !isAsciiWord(s[start - 1]);
      const std::size_t after = skipSpace(s, i);
      if (wordStart && after < s.size() && s[after] == '(') {
        std::string word;
        for (std::size_t k = start; k < i; ++k) word += upper(s[k]);
        if (word == "AND" || word == "OR" || word == "NOT") {
          out.push_back({Kind::kFunction, 0, std::move(word)});
          argumentDepths.push_back(depth + 1);
        }
      }
      continue;  // other letters are skipped
    }
    if (c == ',') {
      if (!argumentDepths.empty() && argumentDepths.back() == depth) out.push_back({Kind::kComma, 0, ","});
      ++i;
      continue;
    }
    if (i + 1 < s.size()) {
      const std::string_view two = s.substr(i, 2);
      if (two == "<=" || two == ">=" || two == "!=" || two == "==") {
        out.push_back({Kind::kOperator, 0, std::string(two)});
        i += 2;
        continue;
      }
    }
    if (c == '+' || c == '-' || c == '*' || c == '/' || c == '%' || c == '(' || c == ')' || c == '<' ||
        c == '>' || c == '=') {
      if (c == '(') ++depth;
      if (c == ')') {
        if (!argumentDepths.empty() && argumentDepths.back() == depth) argumentDepths.pop_back();
        --depth;
      }
      out.push_back({Kind::kOperator, 0, std::string(1, c)});
    }
    ++i;  // anything else is skipped
  }
  out.push_back({Kind::kEnd, 0, {}});
  return out;
}

ValidationExpressionValue evaluateValidationExpression(const std::vector<ValidationToken>& tokens) {
  if (tokens.empty()) return 0.0;
  Evaluator evaluator(tokens);
  return evaluator.comparison();
}

bool isTruthy(const ValidationExpressionValue& value) {
  if (const double* n = std::get_if<double>(&value)) return *n != 0 && !std::isnan(*n);
  return !std::get<std::string>(value).empty();
}

std::string substituteValidationValue(std::string_view expression, const CellValue& value) {
  std::string_view trimmed = js::trimJs(expression);
  if (trimmed.starts_with('=')) trimmed.remove_prefix(1);
  const std::string t = valueText(value);
  const double n = value.isNumber() ? value.number() : js::parseFloat(t);
  const bool nan = std::isnan(n);

  std::string s = replaceHelper(trimmed, "LEN", false,
                                [&](std::string_view) { return std::to_string(utf::length16(t)); });
  s = replaceHelper(s, "MOD", true, [&](std::string_view digits) {
    if (nan) return std::string("0");
    const double k = js::parseFloat(digits);
    return js::numberToString(k == 0 ? NAN : std::fmod(n, k));
  });
  s = replaceHelper(s, "ABS", false,
                    [&](std::string_view) { return js::numberToString(nan ? 0 : std::fabs(n)); });
  s = replaceHelper(s, "INT", false,
                    [&](std::string_view) { return js::numberToString(nan ? 0 : std::floor(n)); });

  // The whole word VALUE, upper case only.
  std::string replaced;
  replaced.reserve(s.size());
  std::string valueForm;
  if (!nan) {
    valueForm = js::numberToString(n);
  } else {
    valueForm = "\"";
    for (char c : t) {
      if (c == '"' || c == '\\') valueForm += '\\';
      valueForm += c;
    }
    valueForm += '"';
  }
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, 5, "VALUE") == 0 && (i == 0 || !isAsciiWord(s[i - 1])) &&
        (i + 5 >= s.size() || !isAsciiWord(s[i + 5]))) {
      replaced += valueForm;
      i += 5;
    } else {
      replaced += s[i++];
    }
  }

  std::string out;
  out.reserve(replaced.size());
  for (std::size_t i = 0; i < replaced.size(); ++i) {
    if (replaced[i] == '<' && i + 1 < replaced.size() && replaced[i + 1] == '>') {
      out += "!=";
      ++i;
    } else {
      out += replaced[i];
    }
  }
  return out;
}

bool evaluateCustomValidation(std::string_view expression, const CellValue& value) {
  try {
    return isTruthy(evaluateValidationExpression(
        tokenizeValidationExpression(substituteValidationValue(expression, value))));
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace vg

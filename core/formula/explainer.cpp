/*
 * Turns formula text into a short account by running a handful of independent text scans over the
 * same view and assembling their results into sentences. No scan builds a syntax tree or reports
 * an error, so text that matches nothing still yields a summary and one step. explainFormula trims
 * the text and drops one leading "=" first, then passes that view to the helpers, which keep no
 * state between calls. The order in which it appends steps and warnings is the order the caller
 * sees. A fallback step is chosen last, because it depends on no other step having been added.
 */
#include "core/formula/explainer.h"

#include <algorithm>

namespace vg {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordChar(char c) { return isAsciiLetter(c) || isDigit(c) || c == '_'; }
// White space as a JavaScript pattern's \s sees it in ASCII text.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Changes only the bytes a to z, so other bytes, including multi-byte characters, pass through and
// the length stays the same.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The result is a view into the caller's text, so that text must outlive it. All-space input gives
// an empty view.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += separator;
    out += items[i];
  }
  return out;
}

// The comparison is exact, so the name must already be upper case, as functionNames returns it.
// The views returned point at string literals and never dangle.
std::string_view phraseOf(std::string_view function) {
  static constexpr std::pair<std::string_view, std::string_view> kFunctionPhrases[] = {
      {"SUM", "adds values together"},
      {"AVERAGE", "returns the arithmetic mean"},
      {"IF", "branches based on a condition"},
      {"XLOOKUP", "looks up a value and returns a matching result"},
      {"VLOOKUP", "looks up a value in the first column of a range"},
      {"INDEX", "returns a value by position"},
      {"MATCH", "returns the position of a lookup value"},
      {"COUNTIF", "counts cells that satisfy a condition"},
      {"SUMIF", "adds cells that satisfy a condition"},
      {"FILTER", "returns rows or values matching criteria"},
      {"LET", "stores intermediate names inside a formula"},
      {"LAMBDA", "creates a reusable inline function"},
  };
  for (const auto& [name, phrase] : kFunctionPhrases) {
    if (name == function) return phrase;
  }
  return "performs a spreadsheet calculation";
}

// Every name written as a call: a letter, then letters, digits and dots, optional white space, "(".
std::vector<std::string> functionNames(std::string_view f) {
  std::vector<std::string> names;
  for (size_t i = 0; i < f.size();) {
    if (!isAsciiLetter(f[i])) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    while (end < f.size() && (isAsciiLetter(f[end]) || isDigit(f[end]) || f[end] == '.')) ++end;
    size_t open = end;
    while (open < f.size() && isSpace(f[open])) ++open;
    if (open < f.size() && f[open] == '(') {
      names.push_back(upper(f.substr(i, end - i)));
      // Resuming just after the bracket, not after the matching close, is what finds nested calls:
      // "IF(A1>0, SUM(B1:B3), 0)" gives IF and then SUM.
      i = open + 1;
    } else {
      i = end;  // a name starting later in the same run ends at the same place: none matches
    }
  }
  return names;
}

// Every sheet a reference names: 'quoted name'! or a run of letters, digits and "_" followed by "!".
std::vector<std::string> sheetNames(std::string_view f) {
  std::vector<std::string> sheets;
  auto add = [&sheets](std::string name) {
    // Keeps the first appearance of each name. The comparison is case-sensitive, so "Data" and
    // "data" count as two sheets.
    if (std::find(sheets.begin(), sheets.end(), name) == sheets.end()) sheets.push_back(std::move(name));
  };
  for (size_t i = 0; i < f.size();) {
    if (f[i] == '\'') {
      const size_t close = f.find('\'', i + 1);
      // The name must be non-empty and its closing quote directly followed by "!". Otherwise only
      // the opening quote is skipped and the scan goes on with the next character.
      if (close != std::string_view::npos && close > i + 1 && close + 1 < f.size() && f[close + 1] == '!') {
        add(std::string(f.substr(i + 1, close - i - 1)));
        i = close + 2;
        continue;
      }
    }
    if (isWordChar(f[i])) {
      size_t end = i;
      while (end < f.size() && isWordChar(f[end])) ++end;
      if (end < f.size() && f[end] == '!') add(std::string(f.substr(i, end - i)));
      // Steps over the whole run, and over the "!" if there is one, so no character of a run is
      // scanned again. For "Data!B2" end is 4 and the scan resumes at 5, on the "B".
      i = end + (end < f.size() && f[end] == '!' ? 1 : 0);
      continue;
    }
    ++i;
  }
  return sheets;
}

// OFFSET or INDIRECT as a whole word, any case.
bool namesVolatileFunction(std::string_view f) {
  const std::string u = upper(f);
  for (std::string_view word : {"OFFSET", "INDIRECT"}) {
    for (size_t at = u.find(word); at != std::string::npos; at = u.find(word, at + 1)) {
      // The test for position 0 must come first, since it guards the read of the preceding
      // character; the next line guards the far end the same way. In "OFFSETS(A1)" the word is
      // followed by "S", so it is no match.
      const bool before = at == 0 || !isWordChar(u[at - 1]);
      const bool after = at + word.size() == u.size() || !isWordChar(u[at + word.size()]);
      if (before && after) return true;
    }
  }
  return false;
}

// "$", upper-case letters, an optional "$" and digits; or upper-case letters, "$" and digits.
bool hasAbsoluteReference(std::string_view f) {
  for (size_t k = f.find('$'); k != std::string_view::npos; k = f.find('$', k + 1)) {
    // Handles a "$" before the row only, as in "A$1", by looking back one letter.
    if (k > 0 && isUpperLetter(f[k - 1]) && k + 1 < f.size() && isDigit(f[k + 1])) return true;
    size_t j = k + 1;
    while (j < f.size() && isUpperLetter(f[j])) ++j;
    // No upper-case letter follows this "$". For "$a$1" both "$" signs end here, so lower-case
    // references are not reported.
    if (j == k + 1) continue;
    if (j < f.size() && f[j] == '$') ++j;
    // For "$B$2" j moves from 1 past "B" to 2, past the second "$" to 3, and finds the digit "2".
    if (j < f.size() && isDigit(f[j])) return true;
  }
  return false;
}

// A cell reference (letters, digits) at `at`, any case; where it ends, or npos.
size_t referenceEnd(std::string_view f, size_t at) {
  // "AB12" ends at 4, while "AB" and "12" give npos because both parts are required. A start equal
  // to the text's size is allowed and also gives npos.
  size_t i = at;
  while (i < f.size() && isAsciiLetter(f[i])) ++i;
  if (i == at) return std::string_view::npos;
  const size_t digits = i;
  while (i < f.size() && isDigit(f[i])) ++i;
  return i == digits ? std::string_view::npos : i;
}

// The whole text is references joined by + - * / ^, with optional white space around each operator.
bool isReferenceArithmetic(std::string_view f) {
  size_t i = referenceEnd(f, 0);
  if (i == std::string_view::npos) return false;
  int groups = 0;
  while (i < f.size()) {
    while (i < f.size() && isSpace(f[i])) ++i;
    // Reaching the end here means white space followed the last reference, so the caller must pass
    // text without trailing space. The size test also has to precede the read of f[i].
    if (i == f.size() || std::string_view("+-*/^").find(f[i]) == std::string_view::npos) return false;
    ++i;
    while (i < f.size() && isSpace(f[i])) ++i;
    // A trailing operator, as in "A1+", leaves nothing to read here and fails the match.
    i = referenceEnd(f, i);
    if (i == std::string_view::npos) return false;
    ++groups;
  }
  // A lone reference such as "A1" has no operator and does not count. "A1+B2*C3" reaches this
  // point with two groups.
  return groups > 0;
}

}  // namespace

FormulaExplanation explainFormula(std::string_view formula) {
  std::string_view f = trimmed(formula);
  // Trimming has to come first, or the "=" in "  =a1" would not be at the front. Only one "=" is
  // removed.
  if (!f.empty() && f.front() == '=') f.remove_prefix(1);

  FormulaExplanation out;
  out.functions = functionNames(f);
  out.referencedSheets = sheetNames(f);
  if (f.find('%') != std::string_view::npos) {
    out.warnings.emplace_back("Uses percent arithmetic \u2014 verify expected percentage precedence.");
  }
  if (namesVolatileFunction(f)) {
    out.warnings.emplace_back("Contains volatile functions that may recalculate frequently.");
  }
  if (hasAbsoluteReference(f))
    out.steps.emplace_back("Includes absolute references that stay anchored when filled.");
  if (!out.referencedSheets.empty()) {
    out.steps.push_back("Pulls data from " + join(out.referencedSheets, ", ") + ".");
  }
  if (f.find_first_of(":,") != std::string_view::npos) {
    out.steps.emplace_back("Aggregates or compares one or more ranges.");
  }
  // One step for each call found, so a function used twice is described twice.
  for (const std::string& name : out.functions) {
    out.steps.push_back(name + " " + std::string(phraseOf(name)) + ".");
  }
  // Warnings do not count here: "A1%" has a warning but no step yet, so it still gets a fallback
  // sentence.
  if (out.steps.empty()) {
    out.steps.emplace_back(
        isReferenceArithmetic(f)
            ? "Combines cell references with arithmetic operators."
            : "Evaluates the expression from left to right using normal spreadsheet precedence.");
  }
  out.summary = out.functions.empty() ? "Calculates a value from cell references and operators."
                                      : "Uses " + join(out.functions, ", ") + " to compute the final value.";
  return out;
}

}  // namespace vg

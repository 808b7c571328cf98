/*
 * Compares, merges and converts cell styles to and from JSON, treating the order of a style's
 * members as part of the style. Each style carries a list of the members given to it, and
 * orderOf() turns that list and the members assigned directly into the one sequence that
 * comparison, merging and writing follow. A member can be listed and still have no value: reading
 * JSON produces this for a value of the wrong type, merging takes it as a request to clear, and
 * comparison and writing pass over it. Borders follow the same scheme on a smaller scale.
 */
#include "core/model/cell_style.h"

#include <cmath>
#include <utility>

namespace vg {
namespace {

// Indexed by the StyleMember value, so the names must stay in the order of the enum and of the
// member pointers.
constexpr const char* kMemberNames[kStyleMemberCount] = {
    "bold",         "italic",    "underline",   "strikethrough", "fontFamily", "fontSize",     "textColor",
    "bgColor",      "align",     "valign",      "wrap",          "indent",     "textRotation", "shrinkToFit",
    "numberFormat", "borderTop", "borderRight", "borderBottom",  "borderLeft"};

constexpr const char* kBorderNames[3] = {"width", "color", "style"};

// Calls f with the member that `member` names, of each style given (one style, or two side by side).
template <std::size_t I = 0, class F, class... S>
decltype(auto) visitMember(StyleMember member, F&& f, S&... styles) {
  constexpr auto pointer = std::get<I>(detail::kStyleMemberPointers);
  if constexpr (I + 1 < kStyleMemberCount) {
    if (static_cast<std::size_t>(member) != I)
      return visitMember<I + 1>(member, std::forward<F>(f), styles...);
  }
  return f((styles.*pointer)...);
}

bool present(const CellStyle& s, StyleMember m) {
  return visitMember(
      m, [](const auto& v) { return v.has_value(); }, s);
}

struct MemberList {
  std::array<StyleMember, kStyleMemberCount> items{};
  std::size_t size = 0;
  const StyleMember* begin() const { return items.data(); }
  const StyleMember* end() const { return items.data() + size; }
};

// The style's members in JSON order: the listed ones (with `withoutValue`, also those given no value),
// then the members assigned directly, in declaration order.
MemberList orderOf(const CellStyle& s, bool withoutValue) {
  MemberList out;
  uint32_t seen = 0;
  for (std::size_t i = 0; i < s.orderSize; ++i) {
    const StyleMember m = s.order[i];
    // One bit for each member marks it as listed even when it has no value, so the second loop
    // adds only members missing from the list. With fontSize listed but empty, bold listed and
    // textColor assigned directly, the result is bold, textColor, or fontSize, bold, textColor
    // with `withoutValue`.
    seen |= 1u << static_cast<unsigned>(m);
    if (withoutValue || present(s, m)) out.items[out.size++] = m;
  }
  for (std::size_t i = 0; i < kStyleMemberCount; ++i) {
    const auto m = static_cast<StyleMember>(i);
    if (!(seen & (1u << i)) && present(s, m)) out.items[out.size++] = m;
  }
  return out;
}

// Numbers compare as their JSON texts do: every non-finite number is written as null.
bool sameNumber(double a, double b) { return a == b || (!std::isfinite(a) && !std::isfinite(b)); }

// The sameValue() overloads read both values unchecked; the style comparison calls them only for
// members that orderOf() found present in both styles.
bool sameValue(const std::optional<double>& a, const std::optional<double>& b) { return sameNumber(*a, *b); }
template <class T>
bool sameValue(const std::optional<T>& a, const std::optional<T>& b) {
  return *a == *b;
}

Json jsonOf(bool v) { return Json(v); }
Json jsonOf(double v) { return Json(v); }
Json jsonOf(const std::string& v) { return Json(v); }
Json jsonOf(const BorderSpec& v) { return borderToJson(v); }

// In each readInto() a value of another type, null included, leaves the member without a value
// instead of failing. The caller has already listed it, so merging such a style clears the member.
void readInto(std::optional<bool>& out, const Json& v) {
  if (v.is_boolean()) {
    out = v.get<bool>();
  } else {
    out.reset();
  }
}

void readInto(std::optional<double>& out, const Json& v) {
  if (v.is_number()) {
    out = v.get<double>();
  } else {
    out.reset();
  }
}

void readInto(std::optional<std::string>& out, const Json& v) {
  if (v.is_string()) {
    out = v.get<std::string>();
  } else {
    out.reset();
  }
}

void readInto(std::optional<BorderSpec>& out, const Json& v) {
  if (v.is_object()) {
    out = borderFromJson(v);
  } else {
    out.reset();
  }
}

// Border members by index: 0 width, 1 color, 2 style.
bool borderPresent(const BorderSpec& b, uint8_t i) {
  return i == 0 ? b.width.has_value() : i == 1 ? b.color.has_value() : b.style.has_value();
}

struct BorderOrder {
  std::array<uint8_t, 3> items{};
  std::size_t size = 0;
};

// Works as orderOf() does, with bits 0 to 2: a listed color and a width assigned directly give 1,
// 0.
BorderOrder borderOrderOf(const BorderSpec& b) {
  BorderOrder out;
  unsigned seen = 0;
  for (std::size_t i = 0; i < b.orderSize; ++i) {
    const uint8_t m = b.order[i];
    seen |= 1u << m;
    if (borderPresent(b, m)) out.items[out.size++] = m;
  }
  for (uint8_t m = 0; m < 3; ++m)
    if (!(seen & (1u << m)) && borderPresent(b, m)) out.items[out.size++] = m;
  return out;
}

using M = StyleMember;

BorderSpec line(double width, const char* color) { return BorderSpec{width, std::string(color), "solid"}; }

// Takes the style by value, so a caller can lay the colors over a style already begun, as the
// headings do, or over an empty one.
CellStyle fillText(CellStyle s, const char* fill, const char* text) {
  s.set<M::bgColor>(fill).set<M::textColor>(text);
  return s;
}

CellStyle boxed(CellStyle s, const char* color) {
  s.set<M::borderTop>(line(1, color))
      .set<M::borderRight>(line(1, color))
      .set<M::borderBottom>(line(1, color))
      .set<M::borderLeft>(line(1, color));
  return s;
}

// Members are given in the order the list names them, which is the order applying the style lays them
// over a cell's style.
std::vector<NamedCellStyle> makeBuiltIns() {
  std::vector<NamedCellStyle> list;
  auto add = [&](const char* name, CellStyle s) { list.push_back({name, std::move(s), true}); };
  auto boldSized = [](double size) {
    CellStyle s;
    s.set<M::bold>(true).set<M::fontSize>(size);
    return s;
  };
  auto bold = [] {
    CellStyle s;
    s.set<M::bold>(true);
    return s;
  };
  auto boldItalic = [] {
    CellStyle s;
    s.set<M::bold>(true).set<M::italic>(true);
    return s;
  };
  auto accent = [](const char* fill) {
    CellStyle s = fillText({}, fill, "#FFFFFF");
    // Bold is set after the colors here but before them in the headings; the order of these calls
    // decides the order of the members.
    s.set<M::bold>(true);
    return s;
  };
  auto fillOnly = [](const char* fill) {
    CellStyle s;
    s.set<M::bgColor>(fill);
    return s;
  };
  auto format = [](const char* code) {
    CellStyle s;
    s.set<M::numberFormat>(code);
    return s;
  };

  add("Normal", {});
  add("Heading 1", fillText(boldSized(16), "#4472C4", "#ffffff"));
  add("Heading 2", fillText(boldSized(14), "#5B9BD5", "#ffffff"));
  add("Heading 3", fillText(boldSized(12), "#9DC3E6", "#1F3864"));
  CellStyle h4 = boldItalic();
  h4.set<M::fontSize>(12);
  add("Heading 4", h4);
  CellStyle title = boldSized(20);
  title.set<M::textColor>("#4472C4");
  add("Title", title);
  CellStyle total = bold();
  total.set<M::borderTop>(line(1, "#4472C4")).set<M::borderBottom>(line(2, "#4472C4"));
  add("Total", total);
  add("Good", fillText({}, "#C6EFCE", "#006100"));
  add("Bad", fillText({}, "#FFC7CE", "#9C0006"));
  add("Neutral", fillText({}, "#FFEB9C", "#9C5700"));
  add("Input", boxed(fillText({}, "#FFCC99", "#3F3F76"), "#7F7F7F"));
  add("Output", boxed(fillText(bold(), "#F2F2F2", "#3F3F3F"), "#3F3F3F"));
  add("Calculation", boxed(fillText(boldItalic(), "#F2F2F2", "#FA7D00"), "#7F7F7F"));
  add("Note", fillText({}, "#FFFFCC", "#000000"));
  add("Accent 1", accent("#4472C4"));
  add("Accent 2", accent("#ED7D31"));
  add("Accent 3", accent("#A5A5A5"));
  add("Accent 4", accent("#FFC000"));
  add("Accent 5", accent("#5B9BD5"));
  add("Accent 6", accent("#70AD47"));
  add("20% - Accent 1", fillOnly("#D6E4F0"));
  add("20% - Accent 2", fillOnly("#FBE5D6"));
  add("20% - Accent 3", fillOnly("#EDEDED"));
  add("40% - Accent 1", fillOnly("#B4C9E7"));
  add("40% - Accent 2", fillOnly("#F8CBAD"));
  add("40% - Accent 3", fillOnly("#DBDBDB"));
  add("Comma", format("#,##0.00"));
  add("Currency", format("$#,##0.00"));
  add("Percent", format("0%"));
  return list;
}

}  // namespace

std::string_view styleMemberName(StyleMember member) {
  return kMemberNames[static_cast<std::size_t>(member)];
}

// The match is exact, case included; an unknown name gives none, which styleFromJson() skips.
std::optional<StyleMember> styleMemberNamed(std::string_view name) {
  for (std::size_t i = 0; i < kStyleMemberCount; ++i)
    if (name == kMemberNames[i]) return static_cast<StyleMember>(i);
  return std::nullopt;
}

// Order counts: two borders with equal width and color differ when one lists the color first.
bool operator==(const BorderSpec& a, const BorderSpec& b) {
  const BorderOrder oa = borderOrderOf(a);
  const BorderOrder ob = borderOrderOf(b);
  if (oa.size != ob.size) return false;
  for (std::size_t i = 0; i < oa.size; ++i) {
    const uint8_t m = oa.items[i];
    if (m != ob.items[i]) return false;
    const bool same = m == 0   ? sameNumber(*a.width, *b.width)
                      : m == 1 ? *a.color == *b.color
                               : *a.style == *b.style;
    if (!same) return false;
  }
  return true;
}

// A member already listed keeps its place, and none is listed twice, which bounds orderSize by the
// number of members.
void CellStyle::give(StyleMember member) {
  if (!listed(member)) order[orderSize++] = member;
}

bool CellStyle::listed(StyleMember member) const {
  for (std::size_t i = 0; i < orderSize; ++i)
    if (order[i] == member) return true;
  return false;
}

std::vector<StyleMember> CellStyle::members() const {
  const MemberList list = orderOf(*this, false);
  return {list.begin(), list.end()};
}

// Gives members assigned directly a fixed place after the listed ones, so that members given later
// come behind them.
void CellStyle::settleOrder() {
  for (std::size_t i = 0; i < kStyleMemberCount; ++i) {
    const auto m = static_cast<StyleMember>(i);
    if (present(*this, m)) give(m);
  }
}

bool operator==(const CellStyle& a, const CellStyle& b) {
  const MemberList oa = orderOf(a, false);
  const MemberList ob = orderOf(b, false);
  if (oa.size != ob.size) return false;
  for (std::size_t i = 0; i < oa.size; ++i) {
    if (oa.items[i] != ob.items[i]) return false;
    if (!visitMember(
            oa.items[i], [](const auto& x, const auto& y) { return sameValue(x, y); }, a, b))
      return false;
  }
  return true;
}

CellStyle mergeStyle(const std::optional<CellStyle>& old, const CellStyle& changes) {
  CellStyle out = old ? *old : CellStyle{};
  // Without this, an old style with bold assigned directly, merged with a given italic, would come
  // out as italic, bold instead of bold, italic.
  out.settleOrder();
  // Listed members without a value are included, so they clear the old one. Old bold and fontSize
  // merged with an empty fontSize and an italic leave bold and italic with values, while fontSize
  // keeps its place in the list. A border is replaced whole, not member by member.
  for (StyleMember m : orderOf(changes, true)) {
    out.give(m);
    visitMember(
        m, [](auto& to, const auto& from) { to = from; }, out, changes);
  }
  return out;
}

Json borderToJson(const BorderSpec& b) {
  Json out = Json::object();
  const BorderOrder order = borderOrderOf(b);
  for (std::size_t i = 0; i < order.size; ++i) {
    const uint8_t m = order.items[i];
    if (m == 0) {
      out[kBorderNames[0]] = *b.width;
    } else if (m == 1) {
      out[kBorderNames[1]] = *b.color;
    } else {
      out[kBorderNames[2]] = *b.style;
    }
  }
  return out;
}

Json styleToJson(const CellStyle& s) {
  Json out = Json::object();
  for (StyleMember m : orderOf(s, false))
    visitMember(
        m, [&](const auto& v) { out[kMemberNames[static_cast<std::size_t>(m)]] = jsonOf(*v); }, s);
  return out;
}

BorderSpec borderFromJson(const Json& in) {
  BorderSpec b;
  if (!in.is_object()) return b;
  for (auto it = in.begin(); it != in.end(); ++it) {
    const std::string& name = it.key();
    const Json& v = it.value();
    uint8_t m;
    if (name == kBorderNames[0]) {
      m = 0;
      b.width = v.is_number() ? std::optional<double>(v.get<double>()) : std::nullopt;
    } else if (name == kBorderNames[1]) {
      m = 1;
      b.color = v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
    } else if (name == kBorderNames[2]) {
      m = 2;
      b.style = v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
    } else {
      // An unknown name is left before m is used, so it takes no place in the order.
      continue;
    }
    b.order[b.orderSize++] = m;  // a parsed object names each member once
  }
  return b;
}

CellStyle styleFromJson(const Json& in) {
  CellStyle s;
  if (!in.is_object()) return s;
  for (auto it = in.begin(); it != in.end(); ++it) {
    const auto m = styleMemberNamed(it.key());
    if (!m) continue;
    // Listed before the value is read, so a member whose value is refused still counts as given.
    s.give(*m);
    visitMember(
        *m, [&](auto& v) { readInto(v, it.value()); }, s);
  }
  return s;
}

// Members without a value are not written, so styles that differ only in those share a key.
std::string styleKey(const CellStyle& style) { return stringify(styleToJson(style)); }

const std::vector<NamedCellStyle>& builtInCellStyles() {
  // Built on the first call, once even when threads race for it; the reference stays good until
  // the program's static objects are destroyed.
  static const std::vector<NamedCellStyle> list = makeBuiltIns();
  return list;
}

}  // namespace vg

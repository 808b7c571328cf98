// Values and sizes as workbook files write them as text: ISO dates and times and ODF durations to day
// serials and back, and lengths with a unit ("1.4in", "0.74pt", "2.5cm") to pixels and back.
//
// Pure functions; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vg {

// "2024-03-01", "2024-03-01T18:30:00.5" -> its day serial (1900 system, with the format's leap day):
// 45352, 45352.77...; none for anything else.
std::optional<double> serialFromIsoDateTime(std::string_view text);
// A day serial as "2024-03-01T18:30:00" (the time part only when there is one).
std::string isoDateTimeFromSerial(double serial);
// "PT12H30M00S", "-PT1H", "P1DT2H" -> days (0.5208...); none for anything else.
std::optional<double> daysFromDuration(std::string_view text);
// Days as "PT12H30M00S" (whole hours past 24 kept as hours).
std::string durationFromDays(double days);

// Numbers, counts and colours as attributes hold them. A decimal number with spaces around it and an
// optional "+"; none for anything else.
std::optional<double> decimalText(std::string_view text);
// A whole number; one too large for 64 bits saturates; none for anything else.
std::optional<long long> integerText(std::string_view text);
// "#1f4e79" -> "1F4E79"; none for anything else ("transparent", names).
std::optional<std::string> hexColorText(std::string_view text);

// A length with its unit (in, cm, mm, pt, pc, px) in pixels at 96 per inch; none without a known unit.
std::optional<double> pixelsFromLength(std::string_view text);
// A length in points (for font sizes and border widths); none without a known unit.
std::optional<double> pointsFromLength(std::string_view text);

}  // namespace vg

#include "core/functions/special_math.h"

#include <cmath>
#include <numbers>

#include "core/support/js_number.h"

namespace vg::numeric {

namespace {

constexpr double kPi = std::numbers::pi;

// |v| below the tiny value is replaced by it (modified Lentz).
double notTiny(double v) { return std::fabs(v) < kLentzTiny ? kLentzTiny : v; }

// Step 2 of the error-function polynomial: 1 - t * poly(t) * e^(-x^2), for x >= 0.
double erfMagnitude(double ax) {
  double t = 1.0 / (1.0 + 0.3275911 * ax);
  double poly = 0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429)));
  return 1.0 - t * poly * std::exp(-ax * ax);
}

// The shared series of J and I: at most 50 terms, stopping right after a term below 1e-15.
double besselSeries(double x, double n, bool alternating) {
  double sum = 0;
  for (int s = 0; s < 50; ++s) {
    double sign = (alternating && (s % 2 == 1)) ? -1.0 : 1.0;
    double term = sign / (factorial(s) * factorial(s + n)) * std::pow(x / 2, 2 * s + n);
    sum += term;
    if (std::fabs(term) < 1e-15) break;
  }
  return sum;
}

// Sum over k of sign_k * (H_k + H_(k+1) - 2 gamma) (x/2)^(2k+1) / (k! (k+1)!), with the J stopping rules.
double secondKindOrderOneSeries(double x, bool alternating) {
  double sum = 0;
  double hk = 0;  // H_k
  for (int k = 0; k < 50; ++k) {
    double hk1 = hk + 1.0 / (k + 1);  // H_(k+1)
    double sign = (alternating && (k % 2 == 1)) ? -1.0 : 1.0;
    double term =
        sign * (hk + hk1 - 2 * kEulerGamma) * std::pow(x / 2, 2 * k + 1) / (factorial(k) * factorial(k + 1));
    sum += term;
    hk = hk1;
    if (std::fabs(term) < 1e-15) break;
  }
  return sum;
}

// Longest leading decimal number of the text, 0 when there is none.
double leadingNumber(std::string_view text) {
  double v = js::parseFloat(text);
  return std::isnan(v) ? 0.0 : v;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips digits from `pos`; answers how many were skipped.
size_t skipDigits(std::string_view s, size_t& pos) {
  size_t start = pos;
  while (pos < s.size() && isDigit(s[pos])) ++pos;
  return pos - start;
}

// The number of an imaginary part as written: empty or a lone "+" is 1, a lone "-" is -1.
double imaginaryNumber(std::string_view written) {
  if (written.empty() || written == "+") return 1;
  if (written == "-") return -1;
  return js::parseFloat(written);
}

}  // namespace

double erf(double x) {
  double s = x < 0 ? -1.0 : 1.0;
  return s * erfMagnitude(std::fabs(x));
}

double normalCdf(double x) {
  double s = x < 0 ? -1.0 : 1.0;
  double y = erfMagnitude(std::fabs(x) / std::sqrt(2.0));
  return 0.5 * (1 + s * y);
}

double approxInverseNormal(double p) {
  double q = p < 0.5 ? p : 1 - p;
  double t = std::sqrt(-2 * std::log(q));
  double z = t - (2.515517 + 0.802853 * t + 0.010328 * t * t) /
                     (1 + 1.432788 * t + 0.189269 * t * t + 0.001308 * t * t * t);
  return p < 0.5 ? -z : z;
}

double inverseNormal(double p) {
  static constexpr double a[] = {-39.69683028665376, 220.9460984245205,  -275.9285104469687,
                                 138.357751867269,   -30.66479806614716, 2.506628277459239};
  static constexpr double b[] = {-54.47609879822406, 161.5858368580409, -155.6989798598866, 66.80131188771972,
                                 -13.28068155288572};
  static constexpr double c[] = {-0.007784894002430293, -0.3223964580411365, -2.400758277161838,
                                 -2.549732539343734,    4.374664141464968,   2.938163982698783};
  static constexpr double d[] = {0.007784695709041462, 0.3224671290700398, 2.445134137142996,
                                 3.754408661907416};
  constexpr double kLow = 0.02425;
  if (p <= 0) return -INFINITY;
  if (p >= 1) return INFINITY;
  if (p == 0.5) return 0;
  auto tail = [&](double q) {
    return (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
           ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
  };
  if (p < kLow) return tail(std::sqrt(-2 * std::log(p)));
  if (p <= 1 - kLow) {
    double q = p - 0.5;
    double r = q * q;
    return (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
           (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
  }
  return -tail(std::sqrt(-2 * std::log(1 - p)));
}

double factorial(double n) {
  if (n < 0) return NAN;
  if (n <= 1) return 1;
  double top = std::floor(n);
  double product = 1;
  // Past 170 the product is infinite anyway; stopping there keeps a huge n from looping for ages.
  for (double k = 2; k <= top; ++k) {
    product *= k;
    if (std::isinf(product)) break;
  }
  return product;
}

double lnGamma(double x) {
  static constexpr double c[] = {0.9999999999998099,   676.5203681218851,    -1259.1392167224028,
                                 771.3234287776531,    -176.6150291621406,   12.507343278686905,
                                 -0.13857109526572012, 9.984369578019572e-6, 1.5056327351493116e-7};
  if (x < 0.5) return std::log(kPi / std::sin(kPi * x)) - lnGamma(1 - x);
  double xm = x - 1;
  double s = c[0];
  for (int k = 1; k <= 8; ++k) s += c[k] / (xm + k);
  double t = xm + 7.5;
  return 0.5 * std::log(2 * kPi) + (xm + 0.5) * std::log(t) - t + std::log(s);
}

double gammaFunction(double x) {
  if (x == 0 || (x < 0 && x == std::floor(x))) return INFINITY;
  return std::exp(lnGamma(x));
}

double betaContinuedFraction(double x, double a, double b) {
  double c = 1;
  double d = 1.0 / notTiny(1 - (a + b) * x / (a + 1));
  double h = d;
  for (int m = 1; m <= 200; ++m) {
    double k = m * (b - m) * x / ((a - 1 + 2 * m) * (a + 2 * m));
    d = notTiny(1 + k * d);
    c = notTiny(1 + k / c);
    d = 1 / d;
    h *= d * c;
    k = -(a + m) * (a + b + m) * x / ((a + 2 * m) * (a + 1 + 2 * m));
    d = notTiny(1 + k * d);
    c = notTiny(1 + k / c);
    d = 1 / d;
    double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < 1e-10) break;
  }
  return h;
}

double regularizedBeta(double x, double a, double b) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  double l = lnGamma(a) + lnGamma(b) - lnGamma(a + b);
  if (x < (a + 1) / (a + b + 2)) {
    return std::exp(a * std::log(x) + b * std::log(1 - x) - l) / a * betaContinuedFraction(x, a, b);
  }
  return 1 - std::exp(b * std::log(1 - x) + a * std::log(x) - l) / b * betaContinuedFraction(1 - x, b, a);
}

double regularizedGammaP(double a, double x) {
  if (x <= 0) return 0;
  double scale = std::exp(-x + a * std::log(x) - lnGamma(a));
  if (x < a + 1) {
    double term = 1 / a;
    double sum = term;
    for (int k = 1; k < 200; ++k) {
      term = term * x / (a + k);
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * 1e-10) break;
    }
    return sum * scale;
  }
  double c = 1 / kLentzTiny;
  double d = 1 / (x + 1 - a);
  double h = d;
  for (int n = 1; n < 200; ++n) {
    double an = -n * (n - a);
    double bn = x + 2 * n + 1 - a;
    d = notTiny(bn + an * d);
    c = notTiny(bn + an / c);
    d = 1 / d;
    double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1) < 1e-10) break;
  }
  return 1 - h * scale;
}

double studentTCdf(double t, double df) { return 1 - 0.5 * regularizedBeta(df / (df + t * t), df / 2, 0.5); }

double besselJ(double x, double n) { return besselSeries(x, n, true); }

double besselI(double x, double n) { return besselSeries(x, n, false); }

double besselY(double x, int n) {
  double y0 = 0;
  {
    double sum = 0;
    double h = 0;
    double lfact = 1;  // l!
    for (int l = 1; l <= 49; ++l) {
      h += 1.0 / l;
      lfact *= l;
      double sign = (l % 2 == 1) ? 1.0 : -1.0;  // (-1)^(l+1)
      sum += sign * h * std::pow(x / 2, 2 * l) / (lfact * lfact);
    }
    y0 = (2 / kPi) * (std::log(x / 2) + kEulerGamma) * besselJ(x, 0) + (2 / kPi) * sum;
  }
  if (n == 0) return y0;
  double y1 = -2 / (kPi * x) + (2 / kPi) * std::log(x / 2) * besselJ(x, 1) -
              (1 / kPi) * secondKindOrderOneSeries(x, true);
  if (n == 1) return y1;
  double prev = y0;
  double cur = y1;
  for (int k = 1; k <= n - 1; ++k) {
    double next = (2.0 * k / x) * cur - prev;
    prev = cur;
    cur = next;
  }
  return cur;
}

double besselK(double x, int n) {
  double k0 = 0;
  {
    double sum = 0;
    double h = 0;      // H_a
    double afact = 1;  // a!
    for (int a = 0; a <= 49; ++a) {
      if (a > 0) {
        h += 1.0 / a;
        afact *= a;
      }
      double power = std::pow(x / 2, 2 * a) / (afact * afact);
      sum += h * power;
      if (a > 5 && power < 1e-15) break;
    }
    k0 = -(std::log(x / 2) + kEulerGamma) * besselI(x, 0) + sum;
  }
  if (n == 0) return k0;
  double k1 = 1 / x + std::log(x / 2) * besselI(x, 1) - 0.5 * secondKindOrderOneSeries(x, false);
  if (n == 1) return k1;
  double prev = k0;
  double cur = k1;
  for (int k = 1; k <= n - 1; ++k) {
    double next = prev + (2.0 * k / x) * cur;
    prev = cur;
    cur = next;
  }
  return cur;
}

Complex parseComplex(const CellValue& value) {
  const std::string* raw = value.ifText();
  if (!raw || raw->empty()) return {};
  std::string_view s = js::trimJs(*raw);
  if (s.find_first_of("ij") == std::string_view::npos) return {leadingNumber(s), 0};
  if (s.empty() || (s.back() != 'i' && s.back() != 'j')) return {};
  std::string_view body = s.substr(0, s.size() - 1);

  // Pure imaginary: [sign] digits [. digits], each part possibly empty.
  {
    size_t pos = 0;
    if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) ++pos;
    skipDigits(body, pos);
    if (pos < body.size() && body[pos] == '.') ++pos;
    skipDigits(body, pos);
    if (pos == body.size()) return {0, imaginaryNumber(body)};
  }
  // Full form: [sign] digits+ [. digits] then +/- [digits] [. digits].
  size_t pos = 0;
  if (pos < body.size() && (body[pos] == '+' || body[pos] == '-')) ++pos;
  if (skipDigits(body, pos) == 0) return {};
  if (pos < body.size() && body[pos] == '.') {
    ++pos;
    skipDigits(body, pos);
  }
  size_t realEnd = pos;
  if (pos >= body.size() || (body[pos] != '+' && body[pos] != '-')) return {};
  ++pos;
  skipDigits(body, pos);
  if (pos < body.size() && body[pos] == '.') ++pos;
  skipDigits(body, pos);
  if (pos != body.size()) return {};
  return {js::parseFloat(body.substr(0, realEnd)), imaginaryNumber(body.substr(realEnd))};
}

std::string formatComplex(double re, double im) {
  if (std::fabs(im) < 1e-15) return js::numberToString(re);
  if (std::fabs(re) < 1e-15) return js::numberToString(im) + "i";
  std::string out = js::numberToString(re);
  if (im > 0) out += '+';
  js::appendNumber(out, im);
  out += 'i';
  return out;
}

}  // namespace vg::numeric

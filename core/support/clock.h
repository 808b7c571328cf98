// Time and randomness as interfaces, so tests can pin them. The core never reads the system clock or
// random source directly.
#pragma once

#include <cstdint>
#include <memory>

namespace vg {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since 1970-01-01T00:00:00Z (Date.now()).
  virtual double nowMs() const = 0;
  // A monotonic reading in milliseconds (performance.now()), for durations only.
  virtual double monotonicMs() const = 0;
};

class Random {
 public:
  virtual ~Random() = default;
  // Uniform in [0, 1) (Math.random()).
  virtual double next() = 0;
};

std::unique_ptr<Clock> makeSystemClock();
std::unique_ptr<Random> makeSystemRandom();

// Test doubles: a clock that returns what it was set to, a random source that cycles a fixed list.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(double nowMs = 0) : now_(nowMs) {}
  double nowMs() const override { return now_; }
  double monotonicMs() const override { return now_; }
  void set(double nowMs) { now_ = nowMs; }
  void advance(double ms) { now_ += ms; }

 private:
  double now_;
};

}  // namespace vg

// The local time of day, the only reading the program takes of the clock.
#ifndef QUAVRIX_PLATFORM_CLOCK_H_
#define QUAVRIX_PLATFORM_CLOCK_H_

namespace quavrix {

struct TimeOfDay {
  int hours = 0;       // 0 to 23
  int minutes = 0;     // 0 to 59
  int seconds = 0;     // 0 to 59
  int hundredths = 0;  // 0 to 99

  bool operator==(const TimeOfDay&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Returns the local time of day, brought to whole hundredths.
  virtual TimeOfDay localTimeOfDay() const = 0;
};

// The host's clock: CLOCK_REALTIME in the local time zone, the hundredths
// truncated.
class SystemClock : public Clock {
 public:
  // Loads the local time zone (TZ, else /etc/localtime) now. The C library
  // takes it as UTC, without a word, when it finds no memory for it: made
  // before anything larger, its want of memory shows as the failure of
  // what comes after it.
  SystemClock();

  TimeOfDay localTimeOfDay() const override;
};

// A clock that always shows the same time, for tests.
class FixedClock : public Clock {
 public:
  explicit FixedClock(TimeOfDay time) : time_(time) {}
  TimeOfDay localTimeOfDay() const override { return time_; }

 private:
  TimeOfDay time_;
};

}  // namespace quavrix

#endif  // QUAVRIX_PLATFORM_CLOCK_H_

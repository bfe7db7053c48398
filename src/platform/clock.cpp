#include "platform/clock.h"

#include <ctime>

namespace quavrix {

SystemClock::SystemClock() {
  // localtime_r keeps the zone that this reads.
  tzset();
}

TimeOfDay SystemClock::localTimeOfDay() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  if (localtime_r(&now.tv_sec, &local) == nullptr) return TimeOfDay{};
  // A leap second shows as second 60; the day has no hundredth for it.
  const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  return TimeOfDay{local.tm_hour, local.tm_min, seconds,
                   static_cast<int>(now.tv_nsec / 10'000'000)};
}

}  // namespace quavrix

#include "generate/time_of_day.h"

namespace quavrix {

float timeOfDaySeconds(const TimeOfDay& time) {
  const long hundredths =
      ((time.hours * 60L + time.minutes) * 60L + time.seconds) * 100L + time.hundredths;
  // The double quotient rounds to the same float as the exact one for every
  // hundredth of the day.
  return static_cast<float>(static_cast<double>(hundredths) / 100.0);
}

float timeOfDaySeconds(const Clock& clock) {
  return timeOfDaySeconds(clock.localTimeOfDay());
}

}  // namespace quavrix

// The time of day as the seed of the run sees it: seconds since local
// midnight as a single-precision number.
#ifndef QUAVRIX_GENERATE_TIME_OF_DAY_H_
#define QUAVRIX_GENERATE_TIME_OF_DAY_H_

#include "platform/clock.h"

namespace quavrix {

// Returns N / 100 rounded to the nearest float, N being the whole hundredths
// since midnight of `time`.
float timeOfDaySeconds(const TimeOfDay& time);

// Returns timeOfDaySeconds of the clock's reading.
float timeOfDaySeconds(const Clock& clock);

}  // namespace quavrix

#endif  // QUAVRIX_GENERATE_TIME_OF_DAY_H_

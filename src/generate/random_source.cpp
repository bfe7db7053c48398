/*
 * Seeds the random source with the clock's seconds since midnight, widened exactly.
 */
#include "generate/random_source.h"

#include "generate/time_of_day.h"

namespace quavrix {

void RandomSource::seedFromTimeOfDay(const Clock& clock) {
  seed(static_cast<double>(timeOfDaySeconds(clock)));
}

}  // namespace quavrix

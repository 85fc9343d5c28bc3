#pragma once

#include "WallClock.h"

#include <cstdint>

namespace brimlow::platform::timezone {

// Conversions in the process's time zone (TZ, else /etc/localtime), which is read again at every
// call, so a zone changed while the program runs is followed. WallClock's contract.
LocalTime localTime(std::int64_t instant);
std::int64_t instantOf(int year, int month, int day, int minuteOfDay);

} // namespace brimlow::platform::timezone

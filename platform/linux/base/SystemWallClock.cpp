#include "SystemWallClock.h"

#include "platform/TimeZone.h"

#include <ctime>

namespace brimlow::platform::linuxdesktop {

// Through the vDSO: no system call, so an idle tick may ask every time.
std::int64_t SystemWallClock::now() {
    timespec time{};
    clock_gettime(CLOCK_REALTIME, &time);
    return time.tv_sec;
}

LocalTime SystemWallClock::localTime(std::int64_t instant) {
    return timezone::localTime(instant);
}

std::int64_t SystemWallClock::instantOf(int year, int month, int day, int minuteOfDay) {
    return timezone::instantOf(year, month, day, minuteOfDay);
}

} // namespace brimlow::platform::linuxdesktop

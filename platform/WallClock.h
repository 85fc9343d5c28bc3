#pragma once

#include <cstdint>

namespace brimlow::platform {

// A date and time of day on the user's calendar.
struct LocalTime {
    int year = 1970;
    int month = 1;   // 1 to 12
    int day = 1;     // 1 to 31
    int weekday = 4; // 0 is Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The wall clock and the desktop's time zone as they are at each call: a zone changed while the
// program runs, or a daylight-saving change, shows at the next call. The clock itself may jump
// (set by hand or by NTP, or after a suspend). Main thread only.
class WallClock {
public:
    virtual ~WallClock() = default;
    // Seconds since the Unix epoch.
    virtual std::int64_t now() = 0;
    virtual LocalTime localTime(std::int64_t instant) = 0;
    // The instant at which the local calendar reads that date and minute. A time that a
    // daylight-saving change skips names the instant it would have been on the old offset (on
    // the new calendar, that much later); a time it repeats names the first of the two.
    virtual std::int64_t instantOf(int year, int month, int day, int minuteOfDay) = 0;
};

} // namespace brimlow::platform

#pragma once

#include "platform/WallClock.h"

namespace brimlow::platform::linuxdesktop {

// The system's real-time clock and its time zone (TZ, else /etc/localtime, which is looked at
// again at every conversion, so a zone that timedated or the user changes is followed).
class SystemWallClock final : public WallClock {
public:
    std::int64_t now() override;
    LocalTime localTime(std::int64_t instant) override;
    std::int64_t instantOf(int year, int month, int day, int minuteOfDay) override;
};

} // namespace brimlow::platform::linuxdesktop

#include "platform/linux/base/SystemWallClock.h"

#include <array>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace brimlow::testing {
namespace {

using platform::linuxdesktop::SystemWallClock;

// The zone the process was given, put back after the test.
class ZoneOfTheProcess {
public:
    ZoneOfTheProcess() {
        if (const char* zone = std::getenv("TZ")) {
            saved_ = zone;
        }
    }
    ~ZoneOfTheProcess() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ZoneOfTheProcess(const ZoneOfTheProcess&) = delete;
    ZoneOfTheProcess& operator=(const ZoneOfTheProcess&) = delete;

private:
    std::optional<std::string> saved_;
};

TEST(SystemWallClock, ReadsTheRealClock) {
    SystemWallClock clock;
    const std::int64_t before = std::time(nullptr);
    const std::int64_t now = clock.now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, std::time(nullptr));
}

// One process, its zone changed between the calls, as a desktop changes it under a running
// program; the system's zone database gives the answers.
TEST(SystemWallClock, FollowsTheTimeZoneFromOneCallToTheNext) {
    ZoneOfTheProcess restore;
    SystemWallClock clock;
    struct Case {
        const char* zone;
        std::int64_t instant;
        platform::LocalTime local;
    };
    // 2027-03-28 01:30 UTC: Berlin has just sprung forward, New York did two weeks before.
    // 2027-10-31 00:30 UTC: Berlin's first 02:30 of the night, which it reads again an hour on.
    const Case cases[] = {
        {"UTC", 1806197400, {2027, 3, 28, 0, 1, 30, 0}},
        {"Europe/Berlin", 1806197400, {2027, 3, 28, 0, 3, 30, 0}},
        {"America/New_York", 1806197400, {2027, 3, 27, 6, 21, 30, 0}},
        {"Europe/Berlin", 1824942600, {2027, 10, 31, 0, 2, 30, 0}},
    };
    for (const Case& c : cases) {
        setenv("TZ", c.zone, 1);
        const platform::LocalTime local = clock.localTime(c.instant);
        EXPECT_EQ((std::array{local.year, local.month, local.day, local.weekday, local.hour,
                              local.minute}),
                  (std::array{c.local.year, c.local.month, c.local.day, c.local.weekday,
                              c.local.hour, c.local.minute}))
            << c.zone;
        EXPECT_EQ(clock.instantOf(c.local.year, c.local.month, c.local.day,
                                  c.local.hour * 60 + c.local.minute),
                  c.instant)
            << c.zone;
    }
}

} // namespace
} // namespace brimlow::testing

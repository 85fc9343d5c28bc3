#include "TimeZone.h"

#include <ctime>
#include <initializer_list>

namespace brimlow::platform::timezone {
namespace {

std::tm brokenDown(std::int64_t instant) {
    const std::time_t time = instant;
    std::tm fields{};
    localtime_r(&time, &fields);
    return fields;
}

bool readsAs(std::int64_t instant, const std::tm& wanted) {
    const std::tm fields = brokenDown(instant);
    return fields.tm_year == wanted.tm_year && fields.tm_mon == wanted.tm_mon &&
           fields.tm_mday == wanted.tm_mday && fields.tm_hour == wanted.tm_hour &&
           fields.tm_min == wanted.tm_min;
}

} // namespace

LocalTime localTime(std::int64_t instant) {
    tzset();
    const std::tm fields = brokenDown(instant);
    return {.year = fields.tm_year + 1900,
            .month = fields.tm_mon + 1,
            .day = fields.tm_mday,
            .weekday = fields.tm_wday,
            .hour = fields.tm_hour,
            .minute = fields.tm_min,
            .second = fields.tm_sec};
}

std::int64_t instantOf(int year, int month, int day, int minuteOfDay) {
    tzset();
    std::tm wanted{};
    wanted.tm_year = year - 1900;
    wanted.tm_mon = month - 1;
    wanted.tm_mday = day;
    wanted.tm_hour = minuteOfDay / 60;
    wanted.tm_min = minuteOfDay % 60;
    wanted.tm_isdst = -1;
    std::tm normalised = wanted;
    const std::int64_t found = std::mktime(&normalised);
    // mktime may pick either reading of a time that the clocks go back over; the earlier one is
    // the one a day reaches first. Zones shift by an hour or, in a few, by half of one.
    for (std::int64_t shift : {3600, 1800}) {
        if (readsAs(found - shift, wanted)) {
            return found - shift;
        }
    }
    return found;
}

} // namespace brimlow::platform::timezone

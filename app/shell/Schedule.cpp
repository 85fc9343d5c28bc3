#include "Schedule.h"

#include "app/ui/PreferenceKeys.h"

#include <sstream>

namespace brimlow {
namespace {

constexpr std::array<const char*, 7> dayAbbreviations{"Sun", "Mon", "Tue", "Wed",
                                                      "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 7> dayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};
constexpr std::int64_t zoneRecheckSeconds = 60;

struct CivilDate {
    int year;
    int month;
    int day;
};

// Days since 1970-01-01 of a date on the proleptic Gregorian calendar, and back (after Howard
// Hinnant's algorithms), so that days are counted without asking the time zone.
std::int64_t daysFromCivil(CivilDate date) {
    const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear =
        (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

CivilDate civilFromDays(std::int64_t days) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    return {int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

int weekdayOf(std::int64_t days) {
    return int(((days % 7) + 7 + 4) % 7);
}

std::int64_t dayOf(const platform::LocalTime& time) {
    return daysFromCivil({time.year, time.month, time.day});
}

std::int64_t instantOn(platform::WallClock& clock, std::int64_t day, int minuteOfDay) {
    const CivilDate date = civilFromDays(day);
    return clock.instantOf(date.year, date.month, date.day, minuteOfDay);
}

struct Span {
    std::int64_t start;
    std::int64_t end;
};

Span periodOn(platform::WallClock& clock, std::int64_t day, const WorkHours& hours) {
    const bool endsNextDay = hours.endMinute <= hours.startMinute;
    return {instantOn(clock, day, hours.startMinute),
            instantOn(clock, day + (endsNextDay ? 1 : 0), hours.endMinute)};
}

// Whole-day periods on consecutive days join up; the change comes where they stop.
std::int64_t endOfJoinedPeriods(platform::WallClock& clock, std::int64_t day, std::int64_t end,
                                const WorkHours& hours) {
    for (int more = 0; more < 7; ++more) {
        ++day;
        if (!hours.days[std::size_t(weekdayOf(day))]) {
            break;
        }
        const Span next = periodOn(clock, day, hours);
        if (next.start > end) {
            break;
        }
        end = next.end;
    }
    return end;
}

std::string twoDigits(int value) {
    return std::string(value < 10 ? "0" : "") + std::to_string(value);
}

std::string clockText(int minuteOfDay) {
    return twoDigits(minuteOfDay / 60) + ":" + twoDigits(minuteOfDay % 60);
}

// "9:05" and "09:05" are read; hours 0 to 23, minutes 0 to 59.
std::optional<int> parseClockText(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 2 || text.size() != colon + 3) {
        return std::nullopt;
    }
    int hour = 0;
    int minute = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == colon) {
            continue;
        }
        if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
        int& part = i < colon ? hour : minute;
        part = part * 10 + (text[i] - '0');
    }
    if (hour > 23 || minute > 59) {
        return std::nullopt;
    }
    return hour * 60 + minute;
}

std::string daysText(const std::array<bool, 7>& days) {
    std::string text;
    // Monday first, as a week is read.
    for (int i = 1; i <= 7; ++i) {
        if (days[std::size_t(i % 7)]) {
            text += (text.empty() ? "" : " ") + std::string(dayAbbreviations[std::size_t(i % 7)]);
        }
    }
    return text;
}

std::optional<std::array<bool, 7>> parseDaysText(const std::string& text) {
    std::array<bool, 7> days{};
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        bool known = false;
        for (std::size_t day = 0; day < 7; ++day) {
            if (word == dayAbbreviations[day]) {
                days[day] = known = true;
            }
        }
        if (!known) {
            return std::nullopt;
        }
    }
    return days;
}

const char* holdKindText(Hold::Kind kind) {
    switch (kind) {
    case Hold::Kind::pause:
        return "pause";
    case Hold::Kind::keepActive:
        return "keepactive";
    case Hold::Kind::none:
        break;
    }
    return "";
}

} // namespace

WorkPeriod workPeriodAt(std::int64_t instant, const WorkHours& hours, platform::WallClock& clock) {
    const std::int64_t today = dayOf(clock.localTime(instant));
    // A period is at most a day long, so one that holds now began yesterday or today.
    for (std::int64_t day = today - 1; day <= today; ++day) {
        if (!hours.days[std::size_t(weekdayOf(day))]) {
            continue;
        }
        const Span period = periodOn(clock, day, hours);
        if (period.start <= instant && instant < period.end) {
            return {true, endOfJoinedPeriods(clock, day, period.end, hours)};
        }
    }
    for (std::int64_t day = today; day <= today + 7; ++day) {
        if (hours.days[std::size_t(weekdayOf(day))]) {
            const std::int64_t start = instantOn(clock, day, hours.startMinute);
            if (start > instant) {
                return {false, start};
            }
        }
    }
    return {false, std::nullopt};
}

Schedule::Schedule(const platform::Desktop& desktop) : desktop_(desktop) {}

void Schedule::load() {
    loadWorkHours();
    pausesOnBattery_ = desktop_.preferences.integerForKey(keys::pauseOnBattery) == 1;
    const std::string kind = desktop_.preferences.stringForKey(keys::hold).value_or("");
    const std::int64_t end = desktop_.preferences.integerForKey(keys::holdEnd);
    hold_ = {.kind = kind == "pause"        ? Hold::Kind::pause
                     : kind == "keepactive" ? Hold::Kind::keepActive
                                            : Hold::Kind::none,
             .start = desktop_.preferences.integerForKey(keys::holdStart),
             .end = end > 0 ? std::optional(end) : std::nullopt};
    if (hold_.kind == Hold::Kind::none && !kind.empty()) {
        desktop_.console.printLine("Ignoring the stored hold \"" + kind +
                                   "\": it is neither \"pause\" nor \"keepactive\"");
    }
    // A time kept active always has an end; without one the stored hold is damaged.
    if (hold_.kind == Hold::Kind::keepActive && !hold_.end) {
        hold_ = {};
    }
    state_ = stateAt(desktop_.clock.now());
}

void Schedule::refresh() {
    const ScheduleState now = stateAt(desktop_.clock.now());
    if (now == state_) {
        return;
    }
    state_ = now;
    if (changed_) {
        changed_();
    }
}

bool Schedule::allowsNudges() const {
    return state_.activity == Activity::active || state_.activity == Activity::keptActive;
}

ScheduleState Schedule::stateAt(std::int64_t now) {
    followClockSetBack(now);
    if (hold_.kind == Hold::Kind::pause) {
        if (!hold_.end || now < *hold_.end) {
            return {Activity::paused, hold_.end};
        }
        setHold({});
    }
    if (hold_.kind == Hold::Kind::keepActive) {
        if (now < *hold_.end) {
            return {Activity::keptActive, hold_.end};
        }
        // Work hours, where they are set, say what follows; otherwise the nudges stop until
        // the user asks for them again.
        if (workHours_.enabled) {
            setHold({});
        } else {
            setHold({.kind = Hold::Kind::pause, .start = *hold_.end, .end = std::nullopt});
            return {Activity::paused, std::nullopt};
        }
    }
    if (pausesOnBattery_ && desktop_.power.onBattery()) {
        return {Activity::onBattery, std::nullopt};
    }
    if (workHours_.enabled) {
        const WorkPeriod period = cachedWorkPeriod(now);
        if (!period.inside) {
            return {Activity::outsideWorkHours, period.changesAt};
        }
    }
    return {Activity::active, std::nullopt};
}

WorkPeriod Schedule::cachedWorkPeriod(std::int64_t now) {
    const bool stillValid = period_ && now >= periodTakenAt_ &&
                            now < periodTakenAt_ + zoneRecheckSeconds &&
                            (!period_->changesAt || now < *period_->changesAt);
    if (!stillValid) {
        period_ = workPeriodAt(now, workHours_, desktop_.clock);
        periodTakenAt_ = now;
    }
    return *period_;
}

// A clock set back would otherwise stretch a hold by the jump: the hold keeps the real time it
// had left. A jump while the program was not running shows only as a clock before the hold's
// start.
void Schedule::followClockSetBack(std::int64_t now) {
    if (lastNow_ && now < *lastNow_) {
        shiftHold(now - *lastNow_);
    } else if (now < hold_.start) {
        shiftHold(now - hold_.start);
    }
    lastNow_ = now;
}

void Schedule::shiftHold(std::int64_t seconds) {
    if (hold_.kind == Hold::Kind::none) {
        return;
    }
    hold_.start += seconds;
    if (hold_.end) {
        *hold_.end += seconds;
    }
    storeHold();
}

void Schedule::pauseFor(std::optional<std::int64_t> seconds) {
    const std::int64_t now = desktop_.clock.now();
    setHold({.kind = Hold::Kind::pause,
             .start = now,
             .end = seconds ? std::optional(now + *seconds) : std::nullopt});
    refresh();
}

void Schedule::pauseUntil(std::int64_t end) {
    setHold({.kind = Hold::Kind::pause, .start = desktop_.clock.now(), .end = end});
    refresh();
}

void Schedule::keepActiveFor(std::int64_t seconds) {
    const std::int64_t now = desktop_.clock.now();
    setHold({.kind = Hold::Kind::keepActive, .start = now, .end = now + seconds});
    refresh();
}

void Schedule::resume() {
    setHold({});
    refresh();
}

void Schedule::setHold(Hold hold) {
    hold_ = hold;
    storeHold();
}

void Schedule::storeHold() {
    desktop_.preferences.setString(keys::hold, holdKindText(hold_.kind));
    desktop_.preferences.setInteger(keys::holdStart, hold_.start);
    desktop_.preferences.setInteger(keys::holdEnd, hold_.end.value_or(0));
}

std::int64_t Schedule::tomorrowsStart() {
    const std::int64_t today = dayOf(desktop_.clock.localTime(desktop_.clock.now()));
    if (workHours_.enabled) {
        for (std::int64_t day = today + 1; day <= today + 7; ++day) {
            if (workHours_.days[std::size_t(weekdayOf(day))]) {
                return instantOn(desktop_.clock, day, workHours_.startMinute);
            }
        }
    }
    return instantOn(desktop_.clock, today + 1, workHours_.startMinute);
}

void Schedule::setWorkHours(const WorkHours& hours) {
    workHours_ = hours;
    period_.reset();
    storeWorkHours();
    refresh();
}

void Schedule::setPausesOnBattery(bool pauses) {
    pausesOnBattery_ = pauses;
    desktop_.preferences.setInteger(keys::pauseOnBattery, pauses ? 1 : 0);
    refresh();
}

void Schedule::loadWorkHours() {
    auto& store = desktop_.preferences;
    workHours_.enabled = store.integerForKey(keys::workHours) == 1;
    if (auto text = store.stringForKey(keys::workDays)) {
        if (auto days = parseDaysText(*text)) {
            workHours_.days = *days;
        } else {
            desktop_.console.printLine("Ignoring the stored work days \"" + *text +
                                       "\": they are not day names such as \"Mon Tue\"");
        }
    }
    for (auto [key, minute] : {std::pair{keys::workStart, &workHours_.startMinute},
                               std::pair{keys::workEnd, &workHours_.endMinute}}) {
        if (auto text = store.stringForKey(key)) {
            if (auto parsed = parseClockText(*text)) {
                *minute = *parsed;
            } else {
                desktop_.console.printLine("Ignoring the stored " + std::string(key) + " \"" +
                                           *text + "\": it is not a time from 00:00 to 23:59");
            }
        }
    }
}

void Schedule::storeWorkHours() {
    auto& store = desktop_.preferences;
    store.setInteger(keys::workHours, workHours_.enabled ? 1 : 0);
    store.setString(keys::workDays, daysText(workHours_.days));
    store.setString(keys::workStart, clockText(workHours_.startMinute));
    store.setString(keys::workEnd, clockText(workHours_.endMinute));
}

std::string Schedule::describe(std::int64_t instant) {
    const platform::LocalTime when = desktop_.clock.localTime(instant);
    const std::int64_t daysAhead =
        dayOf(when) - dayOf(desktop_.clock.localTime(desktop_.clock.now()));
    const std::string time = clockText(when.hour * 60 + when.minute);
    if (daysAhead == 0) {
        return time;
    }
    if (daysAhead == 1) {
        return "tomorrow " + time;
    }
    if (daysAhead > 1 && daysAhead < 7) {
        return std::string(dayNames[std::size_t(when.weekday)]) + " " + time;
    }
    return std::to_string(when.year) + "-" + twoDigits(when.month) + "-" + twoDigits(when.day) +
           " " + time;
}

std::string Schedule::phrase() {
    const auto until = [this] { return describe(*state_.until); };
    switch (state_.activity) {
    case Activity::active:
        return "active";
    case Activity::keptActive:
        return "keeping the session active until " + until();
    case Activity::paused:
        return state_.until ? "paused until " + until() : "paused until resumed";
    case Activity::outsideWorkHours:
        return state_.until ? "outside work hours until " + until()
                            : "outside work hours (no work day is chosen)";
    case Activity::onBattery:
        return "paused while on battery";
    }
    return "active";
}

} // namespace brimlow

#pragma once

#include "platform/Desktop.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brimlow {

// The days and times of day in which the user wants nudges. A range that ends at or before its
// start runs over midnight and belongs to the day it starts on; one that ends where it starts
// lasts the whole day.
struct WorkHours {
    bool enabled = false;
    // By weekday, 0 being Sunday.
    std::array<bool, 7> days{false, true, true, true, true, true, false};
    int startMinute = 9 * 60;
    int endMinute = 17 * 60;

    bool operator==(const WorkHours&) const = default;
};

// Whether work hours hold at an instant, and the instant that changes it; no change at all when
// no day is chosen.
struct WorkPeriod {
    bool inside = false;
    std::optional<std::int64_t> changesAt;
};
WorkPeriod workPeriodAt(std::int64_t instant, const WorkHours& hours, platform::WallClock& clock);

// What the user asked for last, kept until its end: a pause, or a time kept active.
struct Hold {
    enum class Kind { none, pause, keepActive };
    Kind kind = Kind::none;
    std::int64_t start = 0;
    // Absent: until resumed.
    std::optional<std::int64_t> end;

    bool operator==(const Hold&) const = default;
};

enum class Activity { active, keptActive, paused, outsideWorkHours, onBattery };

struct ScheduleState {
    Activity activity = Activity::active;
    // When the state is due to change, where it is known.
    std::optional<std::int64_t> until;

    bool operator==(const ScheduleState&) const = default;
};

// When nudges are wanted: the user's pause or keep-active time first, then the battery, then
// work hours. Settings and holds are stored as they are made, so a restart keeps them; the ends
// are instants on the wall clock, so a suspend or reboot past one finds it over.
class Schedule {
public:
    explicit Schedule(const platform::Desktop& desktop);

    // Reads the stored settings and takes the state they give now.
    void load();
    // Takes the state as of now; `changed` runs if it differs from the last one taken.
    void refresh();
    // Runs after each change of state().
    void onChange(std::function<void()> changed) { changed_ = std::move(changed); }

    const ScheduleState& state() const { return state_; }
    bool allowsNudges() const;
    const Hold& hold() const { return hold_; }

    void pauseFor(std::optional<std::int64_t> seconds);
    void pauseUntil(std::int64_t end);
    void keepActiveFor(std::int64_t seconds);
    void resume();

    // The next start of work hours on a later day than today; without work hours, tomorrow at
    // the start time they would have.
    std::int64_t tomorrowsStart();

    const WorkHours& workHours() const { return workHours_; }
    void setWorkHours(const WorkHours& hours);
    bool pausesOnBattery() const { return pausesOnBattery_; }
    void setPausesOnBattery(bool pauses);

    // "14:30", "tomorrow 09:00", "Monday 09:00" or "2027-01-04 09:00", as seen from now.
    std::string describe(std::int64_t instant);
    // The state in a few words: "paused until 14:30", "outside work hours until Monday 09:00".
    std::string phrase();

private:
    ScheduleState stateAt(std::int64_t now);
    WorkPeriod cachedWorkPeriod(std::int64_t now);
    void followClockSetBack(std::int64_t now);
    void shiftHold(std::int64_t seconds);
    void storeHold();
    void setHold(Hold hold);
    void loadWorkHours();
    void storeWorkHours();

    const platform::Desktop& desktop_;
    WorkHours workHours_;
    bool pausesOnBattery_ = false;
    Hold hold_;
    ScheduleState state_;
    std::function<void()> changed_;
    // A work period is looked up again when it ends, when the clock goes back, and once a minute
    // for a changed time zone; between, a tick only compares instants.
    std::optional<WorkPeriod> period_;
    std::int64_t periodTakenAt_ = 0;
    std::optional<std::int64_t> lastNow_;
};

} // namespace brimlow

#include "app/shell/Schedule.h"

#include "SimProgram.h"

#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

using platform::MenuCommand;
using platform::sim::imageName;

constexpr std::int64_t hour = 3600;

struct Local {
    int year, month, day, hour, minute;
};

WorkHours hoursOn(std::array<bool, 7> days, int start, int end) {
    return {.enabled = true, .days = days, .startMinute = start, .endMinute = end};
}
constexpr std::array<bool, 7> weekdays{false, true, true, true, true, true, false};
constexpr std::array<bool, 7> fridays{false, false, false, false, false, true, false};
constexpr std::array<bool, 7> sundays{true, false, false, false, false, false, false};
constexpr std::array<bool, 7> noDays{};

struct PeriodCase {
    const char* name;
    const char* zone;
    WorkHours hours;
    Local now;
    bool inside;
    std::optional<Local> changesAt;
    // Where the clocks change between now and then, the real time that passes.
    std::optional<std::int64_t> secondsUntilChange;
};

class WorkPeriods : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(WorkPeriods, SayWhetherTheyHoldAndWhenThatChanges) {
    const PeriodCase& c = GetParam();
    platform::sim::SimDesktop sim;
    sim.clock.zone = c.zone;
    const auto at = [&](Local l) { return sim.clock.at(l.year, l.month, l.day, l.hour, l.minute); };
    const std::int64_t now = at(c.now);
    const WorkPeriod period = workPeriodAt(now, c.hours, sim.clock);
    EXPECT_EQ(period.inside, c.inside);
    ASSERT_EQ(period.changesAt.has_value(), c.changesAt.has_value());
    if (c.changesAt) {
        EXPECT_EQ(*period.changesAt, at(*c.changesAt));
    }
    if (c.secondsUntilChange) {
        EXPECT_EQ(*period.changesAt - now, *c.secondsUntilChange);
    }
}

// 14 December 2026 is a Monday. Europe/Berlin springs forward on 28 March 2027 and falls back
// on 31 October; America/New_York on 14 March and 7 November.
INSTANTIATE_TEST_SUITE_P(Rules, WorkPeriods,
                         ::testing::Values(PeriodCase{"Weekday",
                                                      "UTC",
                                                      hoursOn(weekdays, 540, 1020),
                                                      {2026, 12, 14, 10, 0},
                                                      true,
                                                      Local{2026, 12, 14, 17, 0},
                                                      std::nullopt},
                                           PeriodCase{"EndIsNotInside",
                                                      "UTC",
                                                      hoursOn(weekdays, 540, 1020),
                                                      {2026, 12, 18, 17, 0},
                                                      false,
                                                      Local{2026, 12, 21, 9, 0},
                                                      std::nullopt},
                                           PeriodCase{"WeekendWrapsToMonday",
                                                      "UTC",
                                                      hoursOn(weekdays, 540, 1020),
                                                      {2026, 12, 19, 10, 0},
                                                      false,
                                                      Local{2026, 12, 21, 9, 0},
                                                      std::nullopt},
                                           PeriodCase{"NightBelongsToTheDayItStarts",
                                                      "UTC",
                                                      hoursOn(fridays, 1320, 360),
                                                      {2026, 12, 19, 3, 0},
                                                      true,
                                                      Local{2026, 12, 19, 6, 0},
                                                      std::nullopt},
                                           PeriodCase{"NightNotYetBegun",
                                                      "UTC",
                                                      hoursOn(fridays, 1320, 360),
                                                      {2026, 12, 17, 23, 0},
                                                      false,
                                                      Local{2026, 12, 18, 22, 0},
                                                      std::nullopt},
                                           PeriodCase{"SundayNightRunsIntoMonday",
                                                      "UTC",
                                                      hoursOn(sundays, 1200, 240),
                                                      {2026, 12, 21, 2, 0},
                                                      true,
                                                      Local{2026, 12, 21, 4, 0},
                                                      std::nullopt},
                                           PeriodCase{"SaturdayWrapsToSunday",
                                                      "UTC",
                                                      hoursOn(sundays, 540, 1020),
                                                      {2026, 12, 19, 12, 0},
                                                      false,
                                                      Local{2026, 12, 20, 9, 0},
                                                      std::nullopt},
                                           PeriodCase{"WholeDaysJoinUp",
                                                      "UTC",
                                                      hoursOn(weekdays, 0, 0),
                                                      {2026, 12, 16, 12, 0},
                                                      true,
                                                      Local{2026, 12, 19, 0, 0},
                                                      std::nullopt},
                                           PeriodCase{"NoDayChosen",
                                                      "UTC",
                                                      hoursOn(noDays, 540, 1020),
                                                      {2026, 12, 16, 12, 0},
                                                      false,
                                                      std::nullopt,
                                                      std::nullopt},
                                           PeriodCase{"BerlinSpringsForward",
                                                      "Europe/Berlin",
                                                      hoursOn(sundays, 60, 300),
                                                      {2027, 3, 28, 1, 30},
                                                      true,
                                                      Local{2027, 3, 28, 5, 0},
                                                      2 * hour + hour / 2},
                                           PeriodCase{"BerlinFallsBack",
                                                      "Europe/Berlin",
                                                      hoursOn(sundays, 60, 300),
                                                      {2027, 10, 31, 1, 30},
                                                      true,
                                                      Local{2027, 10, 31, 5, 0},
                                                      4 * hour + hour / 2},
                                           PeriodCase{"BerlinStartInTheSkippedHour",
                                                      "Europe/Berlin",
                                                      hoursOn(sundays, 150, 300),
                                                      {2027, 3, 28, 1, 0},
                                                      false,
                                                      Local{2027, 3, 28, 3, 30},
                                                      hour + hour / 2},
                                           PeriodCase{"NewYorkSpringsForwardOverTheWeekend",
                                                      "America/New_York",
                                                      hoursOn(weekdays, 540, 1020),
                                                      {2027, 3, 13, 12, 0},
                                                      false,
                                                      Local{2027, 3, 15, 9, 0},
                                                      44 * hour},
                                           PeriodCase{"NewYorkFallsBackOvernight",
                                                      "America/New_York",
                                                      hoursOn(sundays, 540, 1020),
                                                      {2027, 11, 6, 12, 0},
                                                      false,
                                                      Local{2027, 11, 7, 9, 0},
                                                      22 * hour}),
                         [](const auto& test) { return std::string(test.param.name); });

// A confirmed program whose user is away, with threshold 20 s, on the simulated Monday
// 14 December 2026 at 08:00 UTC unless a test moves the clock first.
struct ScheduledProgram : ::testing::Test {
    SimProgram p;

    void SetUp() override {
        p.grantAccess();
        p.sim.preferences.values["idleseconds"] = "20";
        p.sim.preferences.values["movedcount"] = "1";
        p.sim.idleClock.setIdleFor(1e6);
    }
    void startAt(Local l) {
        p.sim.clock.start = p.sim.clock.at(l.year, l.month, l.day, l.hour, l.minute);
        p.start();
    }
    void setWorkHours(const char* days, const char* start, const char* end) {
        p.sim.preferences.values["workhours"] = "1";
        p.sim.preferences.values["workdays"] = days;
        p.sim.preferences.values["workstart"] = start;
        p.sim.preferences.values["workend"] = end;
    }
    // Whether a nudge went out during the next `seconds`: the pointer left its resting place
    // (the way back of an earlier nudge may still come in them).
    bool nudgesWithin(double seconds) {
        const std::size_t before = p.sim.pointer.posted.size();
        p.advance(seconds);
        const auto& posted = p.sim.pointer.posted;
        return std::any_of(posted.begin() + std::ptrdiff_t(before), posted.end(),
                           [](platform::Point at) { return at.x < 100; });
    }
    std::string toolTip() { return p.statusItem()->toolTip; }
    std::string icon() { return imageName(p.statusItem()->image); }
};

struct PauseCase {
    MenuCommand command;
    std::optional<std::int64_t> length;
    const char* toolTip;
};

class MenuPause : public ScheduledProgram, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(MenuPause, StopsNudgesUntilItsEndAndShowsIt) {
    const PauseCase& c = GetParam();
    p.start();
    ASSERT_TRUE(nudgesWithin(3.5));
    p.ui().userChooses(c.command);
    EXPECT_EQ(toolTip(), c.toolTip);
    EXPECT_EQ(icon(), "trayicon_bw");
    EXPECT_EQ(p.ui().stateLabel().stringValue(),
              std::string(c.toolTip).replace(0, 9, "Brimlow is ") + ".");
    EXPECT_FALSE(p.ui().resumeBtn().isHidden());
    EXPECT_FALSE(p.ui().resumeItem().isHidden());
    EXPECT_EQ(p.countOf(std::string(c.toolTip).replace(0, 9, "Brimlow is ")), 1);

    const int walks = p.sim.workspace.walks;
    EXPECT_FALSE(nudgesWithin(double(c.length.value_or(8 * hour)) - 2));
    EXPECT_EQ(p.sim.workspace.walks, walks);
    EXPECT_EQ(p.countOf(std::string(c.toolTip).replace(0, 9, "Brimlow is ")), 1)
        << "a state is said once, not at every tick";
    EXPECT_EQ(nudgesWithin(4), c.length.has_value());
    if (c.length) {
        EXPECT_EQ(toolTip(), "Brimlow");
        EXPECT_EQ(icon(), "trayicon");
        EXPECT_TRUE(p.ui().resumeBtn().isHidden());
        EXPECT_EQ(p.countOf("Brimlow is active"), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, MenuPause,
    ::testing::Values(
        PauseCase{MenuCommand::pause30Minutes, hour / 2, "Brimlow: paused until 08:30"},
        PauseCase{MenuCommand::pause1Hour, hour, "Brimlow: paused until 09:00"},
        PauseCase{MenuCommand::pause2Hours, 2 * hour, "Brimlow: paused until 10:00"},
        // Tomorrow's 09:00 is 25 hours after the start, the choice 4 s after it.
        PauseCase{MenuCommand::pauseUntilTomorrow, 25 * hour - 4,
                  "Brimlow: paused until tomorrow 09:00"},
        PauseCase{MenuCommand::pauseUntilResumed, std::nullopt, "Brimlow: paused until resumed"}));

TEST_F(ScheduledProgram, ResumeFromTheWindowOrTheMenuNudgesAgain) {
    p.start();
    for (auto resume : {+[](SimProgram& q) { q.ui().userPressesResumeBtn(); },
                        +[](SimProgram& q) { q.ui().userChooses(MenuCommand::resume); }}) {
        p.ui().userChooses(MenuCommand::pauseUntilResumed);
        EXPECT_FALSE(nudgesWithin(60));
        resume(p);
        EXPECT_EQ(toolTip(), "Brimlow");
        EXPECT_TRUE(p.ui().resumeItem().isHidden());
        EXPECT_TRUE(nudgesWithin(4));
    }
}

TEST_F(ScheduledProgram, APauseOutlivesARestart) {
    p.start();
    p.ui().userChooses(MenuCommand::pause1Hour);
    p.advance(10 * 60);
    p.program.reset();
    p.start();
    EXPECT_EQ(toolTip(), "Brimlow: paused until 09:00");
    EXPECT_EQ(p.countOf("Brimlow is paused until 09:00"), 2) << "said again at the new start";
    EXPECT_FALSE(nudgesWithin(50 * 60 - 2));
    EXPECT_TRUE(nudgesWithin(4));
}

struct JumpCase {
    const char* name;
    std::int64_t jump;
    // Of the hour-long pause's real time, what is left after the jump.
    std::int64_t pausedAfter;
};

class ClockJump : public ScheduledProgram, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(ClockJump, EndsAPauseOnTheWallClockWithoutStretchingIt) {
    p.start();
    p.ui().userChooses(MenuCommand::pause1Hour);
    p.advance(10 * 60);
    p.sim.clock.jump(GetParam().jump);
    if (GetParam().pausedAfter > 0) {
        EXPECT_FALSE(nudgesWithin(double(GetParam().pausedAfter) - 2));
    }
    EXPECT_TRUE(nudgesWithin(4));
}

INSTANTIATE_TEST_SUITE_P(Jumps, ClockJump,
                         ::testing::Values(JumpCase{"SuspendPastTheEnd", 2 * hour, 0},
                                           JumpCase{"SetForwardWithin", 20 * 60, 30 * 60},
                                           JumpCase{"SetBackBeforeTheStart", -3 * hour, 50 * 60}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScheduledProgram, OutsideWorkHoursNoNudgeInsideNudges) {
    setWorkHours("Mon Tue Wed Thu Fri", "09:00", "17:00");
    p.start();
    EXPECT_EQ(toolTip(), "Brimlow: outside work hours until 09:00");
    EXPECT_EQ(icon(), "trayicon_bw");
    EXPECT_TRUE(p.ui().resumeBtn().isHidden()) << "nothing to resume outside work hours";
    EXPECT_FALSE(nudgesWithin(hour - 2));
    EXPECT_TRUE(nudgesWithin(4));
    EXPECT_EQ(p.countOf("Brimlow is outside work hours until 09:00"), 1);
    EXPECT_EQ(p.countOf("Brimlow is active"), 1);
}

TEST_F(ScheduledProgram, WorkHoursFollowATimeZoneChangedWhileRunning) {
    setWorkHours("Mon Tue Wed Thu Fri", "09:00", "17:00");
    startAt({2026, 12, 14, 8, 30});
    EXPECT_FALSE(nudgesWithin(10));
    p.sim.clock.zone = "Europe/Berlin";
    EXPECT_TRUE(nudgesWithin(62)) << "09:30 in Berlin is inside work hours";
}

struct HoldAfterCase {
    const char* name;
    bool workHours;
    MenuCommand command;
    Local start;
    // Whether nudges come 90 minutes later and 3 hours later.
    bool nudgesLater;
    bool nudgesLast;
    const char* lastToolTip;
};

class LastRequestWins : public ScheduledProgram,
                        public ::testing::WithParamInterface<HoldAfterCase> {};

TEST_P(LastRequestWins, WhileItLastsThenTheRulesAgain) {
    const HoldAfterCase& c = GetParam();
    if (c.workHours) {
        setWorkHours("Mon Tue Wed Thu Fri", "09:00", "17:00");
    }
    startAt(c.start);
    p.ui().userChooses(c.command);
    p.advance(90 * 60 - 4);
    EXPECT_EQ(nudgesWithin(4), c.nudgesLater);
    p.advance(90 * 60 - 4);
    EXPECT_EQ(nudgesWithin(4), c.nudgesLast);
    EXPECT_EQ(toolTip(), c.lastToolTip);
}

INSTANTIATE_TEST_SUITE_P(
    Holds, LastRequestWins,
    ::testing::Values(HoldAfterCase{"KeepActivePastTheEndOfWorkHours",
                                    true,
                                    MenuCommand::keepActive2Hours,
                                    {2026, 12, 14, 16, 30},
                                    true,
                                    false,
                                    "Brimlow: outside work hours until tomorrow 09:00"},
                      HoldAfterCase{"KeepActiveWithoutWorkHoursThenPaused",
                                    false,
                                    MenuCommand::keepActive2Hours,
                                    {2026, 12, 14, 16, 30},
                                    true,
                                    false,
                                    "Brimlow: paused until resumed"},
                      HoldAfterCase{"PauseInsideWorkHoursThenWorkHours",
                                    true,
                                    MenuCommand::pause2Hours,
                                    {2026, 12, 14, 10, 0},
                                    false,
                                    true,
                                    "Brimlow"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScheduledProgram, UntilTomorrowMeansTheNextStartOfWork) {
    struct Case {
        bool workHours;
        const char* start;
        Local now;
        const char* title;
    };
    for (const Case& c :
         {Case{true, "09:00", {2026, 12, 18, 18, 0}, "Pause until Monday 09:00"},
          Case{false, "07:30", {2026, 12, 18, 18, 0}, "Pause until tomorrow 07:30"},
          Case{true, "09:00", {2026, 12, 14, 8, 0}, "Pause until tomorrow 09:00"}}) {
        SimProgram q;
        if (c.workHours) {
            q.sim.preferences.values["workhours"] = "1";
        }
        q.sim.preferences.values["workstart"] = c.start;
        q.sim.clock.start = q.sim.clock.at(c.now.year, c.now.month, c.now.day, c.now.hour, 0);
        q.start();
        q.ui().userOpensStatusMenu();
        EXPECT_EQ(q.ui().pauseUntilTomorrowItem().title(), c.title);
    }
}

TEST_F(ScheduledProgram, OnBatteryPausesOnlyWhenAskedAndWhereABatteryIsKnown) {
    p.start();
    p.sim.power.set(true);
    EXPECT_TRUE(nudgesWithin(4)) << "the option is off by default";
    p.ui().userClicksPauseOnBattery();
    EXPECT_EQ(p.stored("pauseonbattery"), "1");
    EXPECT_EQ(toolTip(), "Brimlow: paused while on battery");
    EXPECT_FALSE(nudgesWithin(60));
    p.sim.power.set(false);
    EXPECT_TRUE(nudgesWithin(4));
    EXPECT_TRUE(p.ui().batteryNoteLabel().isHidden());

    p.sim.power.set(true, "This computer has no battery.");
    EXPECT_TRUE(nudgesWithin(4));
    EXPECT_FALSE(p.ui().batteryNoteLabel().isHidden());
    EXPECT_EQ(p.ui().batteryNoteLabel().stringValue(), "This computer has no battery.");
}

TEST_F(ScheduledProgram, SettingsAreStoredAndDamagedOnesAreSaidAndPassedOver) {
    p.sim.preferences.values["workstart"] = "25:00";
    p.sim.preferences.values["workdays"] = "Mon Funday";
    p.sim.preferences.values["hold"] = "forever";
    p.start();
    EXPECT_EQ(p.countOf("Ignoring the stored workstart \"25:00\": it is not a time from 00:00 to "
                        "23:59"),
              1);
    EXPECT_EQ(p.countOf("Ignoring the stored work days \"Mon Funday\": they are not day names "
                        "such as \"Mon Tue\""),
              1);
    EXPECT_EQ(p.countOf("Ignoring the stored hold \"forever\": it is neither \"pause\" nor "
                        "\"keepactive\""),
              1);
    EXPECT_EQ(p.ui().workStartField().minuteOfDay(), 540);
    EXPECT_EQ(p.ui().workDayCheckBox(1).state(), 1);
    EXPECT_EQ(p.ui().workDayCheckBox(0).state(), 0);
    EXPECT_EQ(p.stored("workstart"), "25:00") << "nothing is written until the user edits";

    p.ui().userSetsWorkDay(6, true);
    p.ui().userSetsWorkTimes(22 * 60 + 5, 6 * 60);
    p.ui().userSetsWorkHours(true);
    EXPECT_EQ(p.stored("workhours"), "1");
    EXPECT_EQ(p.stored("workdays"), "Mon Tue Wed Thu Fri Sat");
    EXPECT_EQ(p.stored("workstart"), "22:05");
    EXPECT_EQ(p.stored("workend"), "06:00");
}

using Request = platform::ControlRequest;

struct RequestCase {
    const char* name;
    std::vector<Request> requests;
    const char* state;
    // From the start; 0 where no end is known.
    std::int64_t endsAfter;
};

class RemoteRequest : public ScheduledProgram, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RemoteRequest, ActsAsTheMenuDoesAndTellsWatchersOnce) {
    const RequestCase& c = GetParam();
    p.start();
    const int changesBefore = p.sim.control.changes;
    for (const Request& request : c.requests) {
        p.sim.control.request(request);
    }
    const platform::ControlStatus status = p.sim.control.status();
    EXPECT_EQ(status.state, c.state);
    EXPECT_EQ(status.until, c.endsAfter == 0 ? 0 : p.sim.clock.start + c.endsAfter);
    EXPECT_EQ(
        "Brimlow is " + status.description,
        p.ui().stateLabel().stringValue().substr(0, p.ui().stateLabel().stringValue().size() - 1));
    EXPECT_EQ(p.sim.control.changes - changesBefore, int(c.requests.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RemoteRequest,
    ::testing::Values(
        RequestCase{"PauseForAnHour", {{Request::Kind::pause, hour}}, "paused", hour},
        RequestCase{"PauseUntilResumed", {{Request::Kind::pause, std::nullopt}}, "paused", 0},
        RequestCase{"PauseUntilTomorrow",
                    {{Request::Kind::pauseUntilTomorrow, std::nullopt}},
                    "paused",
                    25 * hour},
        RequestCase{"Resume",
                    {{Request::Kind::pause, hour}, {Request::Kind::resume, std::nullopt}},
                    "active",
                    0},
        RequestCase{"TogglePauses", {{Request::Kind::toggle, std::nullopt}}, "paused", 0},
        RequestCase{"ToggleAgainResumes",
                    {{Request::Kind::toggle, std::nullopt}, {Request::Kind::toggle, std::nullopt}},
                    "active",
                    0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(ScheduledProgram, StartedWithARequestItStartsInThatState) {
    p.sim.control.startedWith = Request{Request::Kind::pause, 30 * 60};
    p.start();
    EXPECT_EQ(toolTip(), "Brimlow: paused until 08:30");
    EXPECT_FALSE(nudgesWithin(30 * 60 - 2));
    EXPECT_TRUE(nudgesWithin(4));
}

TEST_F(ScheduledProgram, TheStatusSaysWhatTheWindowShowsAndChangesAreToldWhenTheyHappen) {
    p.sim.preferences.values["movedcount"] = "41";
    p.start();
    platform::ControlStatus status = p.sim.control.status();
    EXPECT_EQ(status.threshold, 20);
    EXPECT_EQ(status.count, 41);
    EXPECT_TRUE(status.mayMovePointer);
    EXPECT_FALSE(status.locked);
    EXPECT_GT(status.idleSeconds, 1000);

    const int quiet = p.sim.control.changes;
    p.sim.idleClock.setIdleFor(0);
    p.advance(10);
    EXPECT_EQ(p.sim.control.changes, quiet) << "ticks that change nothing tell nobody";
    p.sim.idleClock.setIdleFor(1e6);
    ASSERT_TRUE(nudgesWithin(3));
    p.sim.idleClock.setIdleFor(0);
    p.advance(2);
    EXPECT_EQ(p.sim.control.status().count, 42);
    EXPECT_GT(p.sim.control.changes, quiet);

    const int beforeStepper = p.sim.control.changes;
    p.ui().userSetsStepper(45);
    EXPECT_EQ(p.sim.control.changes, beforeStepper + 1);
    EXPECT_EQ(p.sim.control.status().threshold, 45);
    p.sim.sessionLock.setLocked(true);
    EXPECT_EQ(p.sim.control.changes, beforeStepper + 2);
    EXPECT_TRUE(p.sim.control.status().locked);
}

TEST_F(ScheduledProgram, TheGlobalShortcutTogglesAndItsAbsenceIsExplained) {
    p.start();
    EXPECT_TRUE(p.ui().shortcutNoteLabel().isHidden());
    p.sim.shortcut.press();
    EXPECT_EQ(toolTip(), "Brimlow: paused until resumed");
    p.sim.shortcut.press();
    EXPECT_EQ(toolTip(), "Brimlow");
    p.sim.shortcut.setUnavailable("This desktop offers no global shortcuts.");
    EXPECT_FALSE(p.ui().shortcutNoteLabel().isHidden());
    EXPECT_EQ(p.ui().shortcutNoteLabel().stringValue(), "This desktop offers no global shortcuts.");
}

} // namespace
} // namespace brimlow::testing

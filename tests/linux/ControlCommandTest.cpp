#include "platform/linux/base/ControlCommand.h"

#include "TestSupport.h"
#include "platform/linux/base/CommandLine.h"

#include <gtest/gtest.h>
#include <limits>

namespace brimlow::testing {
namespace {

using namespace platform::linuxdesktop;
using Kind = platform::ControlRequest::Kind;
using Arguments = std::vector<std::string_view>;

std::string joined(const Arguments& arguments) {
    std::string text;
    for (std::string_view argument : arguments) {
        text += (text.empty() ? "" : " ") + std::string(argument);
    }
    return text;
}

// A wall clock stopped at a moment of the test's choosing, in a zone of its choosing; the
// process's zone is put back afterwards.
class StoppedClock {
public:
    StoppedClock(const char* zone, int year, int month, int day, int hour, int minute,
                 int second = 0) {
        clock.zone = zone;
        clock.start = clock.at(year, month, day, hour, minute) + second;
    }

    platform::sim::SimRunLoop loop;
    platform::sim::SimWallClock clock{loop};

private:
    ScopedEnvironment zone_{"TZ", std::getenv("TZ")};
};

TEST(ControlCommand, ReadsEachCommandWithWhatItTakes) {
    using platform::ControlRequest;
    StoppedClock stopped("UTC", 2026, 12, 14, 8, 0);
    const std::vector<std::pair<Arguments, Command>> commands{
        {{}, RunTheProgram{}},
        {{"--help"}, ShowHelp{}},
        {{"--version"}, ShowVersion{}},
        {{"pause"}, ControlRequest{Kind::pause, std::nullopt}},
        {{"pause", "30m"}, ControlRequest{Kind::pause, 30 * 60}},
        {{"pause", "1h"}, ControlRequest{Kind::pause, 3600}},
        {{"pause", "2h30m"}, ControlRequest{Kind::pause, 9000}},
        {{"pause", "90s"}, ControlRequest{Kind::pause, 90}},
        {{"pause", "1h5m30s"}, ControlRequest{Kind::pause, 3930}},
        {{"pause", "1h30s"}, ControlRequest{Kind::pause, 3630}},
        {{"pause", "0h1s"}, ControlRequest{Kind::pause, 1}},
        {{"pause", "0090m"}, ControlRequest{Kind::pause, 5400}},
        {{"pause", "168h"}, ControlRequest{Kind::pause, 7 * 24 * 3600}},
        {{"pause", "167h59m60s"}, ControlRequest{Kind::pause, 7 * 24 * 3600}},
        {{"pause", "tomorrow"}, ControlRequest{Kind::pauseUntilTomorrow, std::nullopt}},
        {{"pause", "--until", "17:30"}, ControlRequest{Kind::pause, 9 * 3600 + 30 * 60}},
        {{"resume"}, ControlRequest{Kind::resume, std::nullopt}},
        {{"toggle"}, ControlRequest{Kind::toggle, std::nullopt}},
        {{"status"}, ShowStatus{false}},
        {{"status", "--json"}, ShowStatus{true}},
    };
    for (const auto& [arguments, command] : commands) {
        EXPECT_EQ(parseCommand(arguments, stopped.clock), command) << joined(arguments);
    }
}

// Refused with one line and status 2 before the bus is looked for: the bus named here cannot be
// reached, so anything sent would fail with status 1 instead.
TEST(ControlCommand, AMistakeIsNamedInOneLineAndNothingIsSent) {
    ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    StoppedClock stopped("UTC", 2026, 12, 14, 8, 0);
    const std::string notALength = "' is not a pause length such as 30m, 1h, 2h30m or 90s";
    const std::string notATime = "' is not a time of day such as 17:30 (24-hour, 00:00 to 23:59)";
    const std::string tooLong =
        "' is longer than a pause length may be (168h, a week); 'pause' alone pauses until "
        "resumed";
    const std::vector<std::pair<Arguments, std::string>> mistakes{
        {{"pause", "0"}, "'0" + notALength},
        {{"pause", "0m"}, "a pause of '0m' would end at once: give a length above 0"},
        {{"pause", "0h0m0s"}, "a pause of '0h0m0s' would end at once: give a length above 0"},
        {{"pause", "-5m"}, "'-5m" + notALength},
        {{"pause", "+5m"}, "'+5m" + notALength},
        {{"pause", "5"}, "'5" + notALength},
        {{"pause", "m"}, "'m" + notALength},
        {{"pause", "1m1h"}, "'1m1h" + notALength},
        {{"pause", "1h1h"}, "'1h1h" + notALength},
        {{"pause", "1h 30m"}, "'1h 30m" + notALength},
        {{"pause", "1H"}, "'1H" + notALength},
        {{"pause", "1.5h"}, "'1.5h" + notALength},
        {{"pause", "1d"}, "'1d" + notALength},
        // Printed back where it cannot steer the terminal or break the line.
        {{"pause", "1h\n\x1b[2J"}, "'1h??[2J" + notALength},
        {{"pause", ""}, "'" + notALength},
        {{"pause", "168h1s"}, "'168h1s" + tooLong},
        {{"pause", "99999h"}, "'99999h" + tooLong},
        {{"pause", "99999999999999999999999999h"}, "'99999999999999999999999999h" + tooLong},
        {{"pause", "9223372036854775807s"}, "'9223372036854775807s" + tooLong},
        {{"pause", "99999999999999999999999999"}, "'99999999999999999999999999" + notALength},
        {{"pause", "1h", "extra"}, "unexpected argument 'extra'; try 'brimlow --help'"},
        {{"pause", "tomorrow", "9:00"}, "unexpected argument '9:00'; try 'brimlow --help'"},
        {{"pause", "--until"}, "'pause --until' needs a time of day such as 17:30"},
        {{"pause", "--until", "25:00"}, "'25:00" + notATime},
        {{"pause", "--until", "24:00"}, "'24:00" + notATime},
        {{"pause", "--until", "12:60"}, "'12:60" + notATime},
        {{"pause", "--until", "7:5"}, "'7:5" + notATime},
        {{"pause", "--until", "007:05"}, "'007:05" + notATime},
        {{"pause", "--until", "-1:00"}, "'-1:00" + notATime},
        {{"pause", "--until", "17"}, "'17" + notATime},
        {{"pause", "--until", "17:30:00"}, "'17:30:00" + notATime},
        {{"pause", "--until", "17:30", "x"}, "unexpected argument 'x'; try 'brimlow --help'"},
        {{"resume", "now"}, "unexpected argument 'now'; try 'brimlow --help'"},
        {{"toggle", "--json"}, "unexpected argument '--json'; try 'brimlow --help'"},
        {{"status", "--xml"}, "unexpected argument '--xml'; try 'brimlow --help'"},
        {{"status", "--json", "--json"}, "unexpected argument '--json'; try 'brimlow --help'"},
        {{"--version", "now"}, "unexpected argument 'now'; try 'brimlow --help'"},
        {{"--json", "status"}, "unexpected argument '--json'; try 'brimlow --help'"},
        {{"Pause"}, "unexpected argument 'Pause'; try 'brimlow --help'"},
        {{"file.txt"}, "unexpected argument 'file.txt'; try 'brimlow --help'"},
    };
    const ProgramIdentity brimlow{"Brimlow", "2.0", "com.pellvane.Brimlow2"};
    for (const auto& [arguments, line] : mistakes) {
        const CommandLineAnswer answer = answerArguments(arguments, brimlow, stopped.clock);
        EXPECT_EQ(answer.exitStatus, 2) << joined(arguments);
        EXPECT_EQ(answer.errors, "brimlow: " + line + "\n") << joined(arguments);
        EXPECT_EQ(answer.output, "") << joined(arguments);
    }
}

// The next time the local clock reads the time: today while it is still to come, else
// tomorrow, in seconds as they pass, across daylight-saving changes and the end of a year.
TEST(ControlCommand, PauseUntilATimeLastsUntilTheClockNextReadsIt) {
    struct Case {
        const char* zone;
        std::array<int, 6> now; // year, month, day, hour, minute, second
        std::string_view time;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {"UTC", {2026, 12, 14, 8, 0, 0}, "17:30", 9 * 3600 + 30 * 60},
        {"UTC", {2026, 12, 14, 8, 0, 0}, "8:00", 24 * 3600},
        {"UTC", {2026, 12, 14, 8, 0, 0}, "07:59", 23 * 3600 + 59 * 60},
        {"UTC", {2026, 12, 14, 8, 0, 30}, "08:01", 30},
        {"UTC", {2026, 12, 14, 8, 0, 30}, "08:00", 24 * 3600 - 30},
        {"UTC", {2026, 12, 14, 8, 0, 0}, "0:00", 16 * 3600},
        {"UTC", {2026, 12, 31, 20, 0, 0}, "06:00", 10 * 3600},
        // Berlin springs forward in the night to 28 March 2027 and falls back in the night to
        // 31 October: the day in between is an hour shorter, or longer.
        {"Europe/Berlin", {2027, 3, 27, 22, 0, 0}, "09:00", 10 * 3600},
        {"Europe/Berlin", {2027, 3, 27, 10, 0, 0}, "09:00", 22 * 3600},
        {"Europe/Berlin", {2027, 3, 28, 10, 0, 0}, "09:00", 23 * 3600},
        {"Europe/Berlin", {2027, 10, 30, 22, 0, 0}, "09:00", 12 * 3600},
        {"Europe/Berlin", {2027, 10, 30, 10, 0, 0}, "09:00", 24 * 3600},
        // Samoa skipped 30 December 2011 whole: the evening before, tomorrow is the 31st.
        {"Pacific/Apia", {2011, 12, 29, 20, 0, 0}, "06:00", 10 * 3600},
    };
    for (const Case& c : cases) {
        StoppedClock stopped(c.zone, c.now[0], c.now[1], c.now[2], c.now[3], c.now[4], c.now[5]);
        EXPECT_EQ(parseCommand({"pause", "--until", c.time}, stopped.clock),
                  Command(platform::ControlRequest{Kind::pause, c.seconds}))
            << c.zone << " " << c.now[1] << "-" << c.now[2] << " " << c.now[3] << ":" << c.now[4]
            << " until " << c.time;
    }
}

TEST(ControlCommand, TheStatusIsToldToAPersonAndToAScriptAsTheProgramSaidIt) {
    using platform::ControlStatus;
    struct Case {
        RunningStatus running;
        std::string forAPerson;
        std::string json;
    };
    const Case cases[] = {
        {{ControlStatus{.state = "paused",
                        .until = 1797255000,
                        .description = "paused until 14:30",
                        .count = 42,
                        .threshold = 60,
                        .locked = false,
                        .mayMovePointer = true,
                        .idleSeconds = 12.5},
          "X11: XScreenSaver idle time, XTEST moves"},
         "Brimlow is paused until 14:30\n"
         "Idle for 12.5 s; it nudges after 60 s of idle time\n"
         "Moved the pointer 42 times\n"
         "Screen locked: no\n"
         "Moving the pointer: allowed (X11: XScreenSaver idle time, XTEST moves)\n",
         R"({"state":"paused","until":1797255000,"description":"paused until 14:30",)"
         R"("idleSeconds":12.5,"threshold":60,"count":42,"locked":false,"mayMovePointer":true,)"
         R"("mechanism":"X11: XScreenSaver idle time, XTEST moves"})"
         "\n"},
        // Before its window has loaded the program knows its state by name alone.
        {{ControlStatus{.state = "active",
                        .until = 0,
                        .description = "",
                        .count = 1,
                        .threshold = 900,
                        .locked = true,
                        .mayMovePointer = false,
                        .idleSeconds = 0.04},
          ""},
         "Brimlow is active\n"
         "Idle for 0.0 s; it nudges after 900 s of idle time\n"
         "Moved the pointer 1 time\n"
         "Screen locked: yes\n"
         "Moving the pointer: not allowed\n",
         R"({"state":"active","until":0,"description":"","idleSeconds":0.04,"threshold":900,)"
         R"("count":1,"locked":true,"mayMovePointer":false,"mechanism":""})"
         "\n"},
        // Whatever holds the name may say anything: quotes, escapes for the terminal, C1
        // controls, a number that is none.
        {{ControlStatus{.state = "odd\"state\\",
                        .until = std::numeric_limits<std::int64_t>::min(),
                        .description = "line\nbreak\ttab \x1b[2Jcleared \xc2\x9b"
                                       "31m caf\xc3\xa9",
                        .count = std::numeric_limits<std::int64_t>::max(),
                        .threshold = -1,
                        .locked = false,
                        .mayMovePointer = true,
                        .idleSeconds = std::numeric_limits<double>::quiet_NaN()},
          "\x07"
          "bell\x7f"},
         "Brimlow is line?break?tab ?[2Jcleared ?31m caf\xc3\xa9\n"
         "Idle for 0.0 s; it nudges after -1 s of idle time\n"
         "Moved the pointer 9223372036854775807 times\n"
         "Screen locked: no\n"
         "Moving the pointer: allowed (?bell?)\n",
         R"({"state":"odd\"state\\","until":-9223372036854775808,)"
         R"("description":"line\nbreak\ttab \u001b[2Jcleared )"
         "\xc2\x9b"
         R"(31m caf)"
         "\xc3\xa9"
         R"(","idleSeconds":0,"threshold":-1,"count":9223372036854775807,"locked":false,)"
         R"("mayMovePointer":true,"mechanism":"\u0007bell)"
         "\x7f"
         R"("})"
         "\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describeStatus("Brimlow", c.running), c.forAPerson);
        EXPECT_EQ(statusJson(c.running), c.json);
    }
}

} // namespace
} // namespace brimlow::testing

#include "DesktopTest.h"

#include <algorithm>
#include <ctime>
#include <regex>

namespace brimlow::e2e {
namespace {

constexpr int threshold = 15;
const PointerPosition restingAt{100, 100};

struct Outcome {
    std::optional<int> status;
    std::vector<std::string> lines;
};

// Runs `argv` to its end with `env`; its standard output and error, in order.
Outcome run(const Environment& env, const std::vector<std::string>& argv) {
    SpawnOptions options;
    options.argv = argv;
    options.env = env;
    options.captureStdout = true;
    options.stderrToStdout = true;
    Child child(options);
    Outcome outcome{child.waitForExit(10s), {}};
    child.waitForOutputEnd(2s);
    for (const auto& line : child.lines()) {
        outcome.lines.push_back(line.text);
    }
    return outcome;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += "\n    " + line;
    }
    return text;
}

// The fields a script reads from `brimlow status --json`.
struct Reported {
    std::string state;
    long long until = -1;
};

Reported reported(const Outcome& status) {
    Reported fields;
    const std::string text = status.lines.empty() ? "" : status.lines.front();
    std::smatch match;
    if (std::regex_search(text, match, std::regex(R"re("state" *: *"([a-z-]+)")re"))) {
        fields.state = match[1];
    }
    if (std::regex_search(text, match, std::regex(R"re("until" *: *([0-9]+))re"))) {
        fields.until = std::stoll(match[1]);
    }
    return fields;
}

class Control : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        sandbox = std::make_unique<Sandbox>(displayName());
        sandbox->writePreferences({{"idleseconds", std::to_string(threshold)}});
        env = sandbox->environment();
        env.set("BRIMLOW_SERVER_HOST", unreachableServerHost());
    }

    // The sandbox's bus goes before the harness looks for what the test left running.
    void TearDown() override {
        sandbox.reset();
        DesktopTest::TearDown();
    }

    Outcome brimlow(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), programPath().string());
        return run(env, arguments);
    }
    Reported status() { return reported(brimlow({"status", "--json"})); }

    // Places the user's last input, then whether the pointer left it within `seconds`.
    bool nudgedWithin(int seconds) {
        x().fakeMotion(restingAt.x, restingAt.y);
        return pollUntil(
            Clock::now() + std::chrono::seconds(seconds),
            [&] { return x().pointer() != restingAt; }, 50ms);
    }

    std::unique_ptr<Sandbox> sandbox;
    Environment env;
};

TEST_F(Control, WithNoBrimlowRunningStatusSaysSoWithItsOwnExitStatus) {
    const Outcome outcome = brimlow({"status"});
    EXPECT_EQ(outcome.status, 3) << joined(outcome.lines);
    ASSERT_EQ(outcome.lines.size(), 1u) << joined(outcome.lines);
    EXPECT_EQ(outcome.lines.front(), "Brimlow is not running");
}

TEST_F(Control, TheCommandLineAndTheDesktopsActionsPauseAndResumeTheRunningProgram) {
    SpawnOptions watching;
    watching.argv = {"dbus-monitor", "--address", sandbox->busAddress(),
                     "type='signal',interface='org.freedesktop.DBus.Properties',"
                     "member='PropertiesChanged',path='/com/pellvane/Brimlow2'"};
    watching.captureStdout = true;
    Child monitor(watching);
    const auto changesSeen = [&] {
        const auto lines = monitor.lines();
        return std::count_if(lines.begin(), lines.end(), [](const OutputLine& line) {
            return line.text.find("member=PropertiesChanged") != std::string::npos;
        });
    };

    // Fresh input, so that no nudge of the start is still on its way when the pause comes.
    x().fakeMotion(600, 600);
    auto program = startProgram(env);
    ASSERT_TRUE(waitForIdleLines(*program, 1, program->startedAt() + 6s)) << transcript(*program);
    ASSERT_TRUE(pollUntil(Clock::now() + 5s, [&] { return status().state == "active"; }))
        << transcript(*program);

    const auto beforePause = changesSeen();
    const Outcome paused = brimlow({"pause", "1h"});
    ASSERT_EQ(paused.status, 0) << joined(paused.lines);
    const Reported afterPause = status();
    EXPECT_EQ(afterPause.state, "paused");
    const long long hourAhead = std::time(nullptr) + 3600;
    EXPECT_NEAR(double(afterPause.until), double(hourAhead), 10.0);
    EXPECT_TRUE(pollUntil(Clock::now() + 2s, [&] { return changesSeen() > beforePause; }))
        << "the pause was not announced on the bus";
    const auto pauseChanges = changesSeen();

    // Bad input changes nothing and says what was wrong in one line.
    for (const std::vector<std::string>& bad :
         std::vector<std::vector<std::string>>{{"pause", "0"},
                                               {"pause", "-5m"},
                                               {"pause", "99999h"},
                                               {"pause", "--until", "25:00"}}) {
        const Outcome refused = brimlow(bad);
        EXPECT_EQ(refused.status, 2) << bad[1] << joined(refused.lines);
        EXPECT_EQ(refused.lines.size(), 1u) << bad[1] << joined(refused.lines);
    }
    const Reported afterBadInput = status();
    EXPECT_EQ(afterBadInput.state, "paused");
    EXPECT_EQ(afterBadInput.until, afterPause.until);

    EXPECT_FALSE(nudgedWithin(3 * threshold + 2)) << transcript(*program);
    EXPECT_EQ(changesSeen(), pauseChanges) << "changes were announced while nothing changed";

    ASSERT_EQ(brimlow({"resume"}).status, 0);
    EXPECT_TRUE(pollUntil(
        Clock::now() + 4s, [&] { return x().pointer() != restingAt; }, 50ms))
        << "no nudge after the resume of an idle spell long past the threshold"
        << transcript(*program);
    EXPECT_EQ(status().state, "active");

    for (const char* expected : {"paused", "active"}) {
        const Outcome toggled =
            run(env, {"gapplication", "action", "com.pellvane.Brimlow2", "toggle"});
        EXPECT_EQ(toggled.status, 0) << joined(toggled.lines);
        EXPECT_TRUE(pollUntil(Clock::now() + 3s, [&] { return status().state == expected; }))
            << expected << transcript(*program);
    }
    EXPECT_GE(changesSeen(), pauseChanges + 3) << "the resume and the toggles were not announced";
    EXPECT_TRUE(program->running()) << transcript(*program);
}

} // namespace
} // namespace brimlow::e2e

#include "AtSpi.h"
#include "DesktopTest.h"

#include <algorithm>
#include <ctime>

namespace brimlow::e2e {
namespace {

constexpr int threshold = 15;
const PointerPosition restingAt{100, 100};

std::string clockText(std::time_t at) {
    std::tm local{};
    localtime_r(&at, &local);
    char text[6];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

// The program started with its accessibility on.
struct Started {
    explicit Started(const std::string& displayName) : sandbox(displayName) {}
    Sandbox sandbox;
    std::unique_ptr<Child> program;
};

class Schedule : public DesktopTest {
protected:
    std::unique_ptr<Started> startWith(Preferences stored) {
        clearRootProperty = std::make_unique<StaleAccessibilityBusAddress>(x());
        auto started = std::make_unique<Started>(displayName());
        stored["idleseconds"] = std::to_string(threshold);
        started->sandbox.writePreferences(stored);
        Environment env = started->sandbox.environment();
        env.set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        env.set("BRIMLOW_SERVER_HOST", unreachableServerHost());
        started->program = startProgram(env);
        return started;
    }

    // Places the user's last input, then whether the pointer left it within `seconds`.
    bool nudgedWithin(int seconds) {
        x().fakeMotion(restingAt.x, restingAt.y);
        return pollUntil(
            Clock::now() + std::chrono::seconds(seconds),
            [&] { return x().pointer() != restingAt; }, 50ms);
    }

    std::unique_ptr<StaleAccessibilityBusAddress> clearRootProperty;
};

const AccessibleNode* waitForAccessible(const Started& run, std::vector<AccessibleNode>& trees,
                                        const std::function<bool(const AccessibleNode&)>& match) {
    const AccessibleNode* found = nullptr;
    pollUntil(
        Clock::now() + 5s,
        [&] {
            trees = accessibleTrees(run.sandbox.busAddress(), run.program->pid());
            found = findAccessible(trees, match);
            return found != nullptr;
        },
        200ms);
    return found;
}

bool hasLine(const Child& program, const std::string& text) {
    const auto lines = program.lines();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const OutputLine& line) { return line.text == text; });
}

TEST_F(Schedule, APausedBrimlowNudgesNothingUntilItsResumeButtonIsPressed) {
    auto run = startWith(
        {{"hold", "pause"}, {"holdstart", std::to_string(std::time(nullptr))}, {"holdend", "0"}});
    ASSERT_TRUE(waitForPreferencesWindow(x(), run->program->pid(), run->program->startedAt() + 5s))
        << transcript(*run->program);
    std::vector<AccessibleNode> trees;
    EXPECT_TRUE(waitForAccessible(*run, trees, [](const AccessibleNode& node) {
        return node.name == "Brimlow is paused until resumed." && node.showing;
    })) << describe(trees);
    EXPECT_TRUE(hasLine(*run->program, "Brimlow is paused until resumed"))
        << transcript(*run->program);

    // A user hovering the tray icon reads it too; not before the window has taken the focus,
    // which closes any tooltip.
    requireTrayHost();
    const pid_t pid = run->program->pid();
    std::optional<Window> icon;
    ASSERT_TRUE(
        pollUntil(Clock::now() + 5s, [&] { return (icon = embeddedIcon(x(), pid)).has_value(); }));
    const auto iconArea = x().rootGeometry(*icon);
    ASSERT_TRUE(iconArea);
    pollUntil(Clock::now() + 3s, [&] { return x().inputFocus().has_value(); });
    x().fakeMotion(iconArea->x + iconArea->width / 2, iconArea->y + iconArea->height / 2);
    std::vector<AccessibleObject> published;
    EXPECT_TRUE(pollUntil(
        Clock::now() + 5s,
        [&] {
            published = topLevelAccessibles(run->sandbox.busAddress(), pid);
            return std::any_of(published.begin(), published.end(), [](const auto& object) {
                return object.roleName == "tool tip" &&
                       object.name == "Brimlow: paused until resumed";
            });
        },
        200ms))
        << "no such tooltip among " << published.size() << " published objects";

    EXPECT_FALSE(nudgedWithin(3 * threshold + 2)) << transcript(*run->program);
    EXPECT_EQ(run->sandbox.readPreferences().count("movedcount"), 0u);

    const AccessibleNode* resume = waitForAccessible(*run, trees, [](const AccessibleNode& node) {
        return node.roleName == "push button" && node.name == "Resume" && node.showing;
    });
    ASSERT_TRUE(resume) << describe(trees);
    ASSERT_TRUE(
        doAccessibleAction(run->sandbox.busAddress(), run->program->pid(), resume->path, "Press"));
    EXPECT_TRUE(pollUntil(
        Clock::now() + 4s, [&] { return x().pointer() != restingAt; }, 50ms))
        << "no nudge after the resume of an idle spell long past the threshold"
        << transcript(*run->program);
    EXPECT_TRUE(pollUntil(Clock::now() + 3s,
                          [&] { return run->sandbox.readPreferences()["movedcount"] == "1"; }));
    EXPECT_EQ(run->sandbox.readPreferences()["hold"], "");
    EXPECT_TRUE(hasLine(*run->program, "Brimlow is active")) << transcript(*run->program);
}

TEST_F(Schedule, WorkHoursLetNudgesThroughOnlyInsideThem) {
    struct Case {
        const char* name;
        // From now, in hours: when work begins and when it ends.
        int startsIn;
        int endsIn;
        bool nudged;
    };
    for (const Case& c : {Case{"over an hour ago till an hour ahead", -1, 1, true},
                          Case{"an hour ahead till two", 1, 2, false}}) {
        const std::time_t now = std::time(nullptr);
        auto run = startWith({{"workhours", "1"},
                              {"workdays", "Mon Tue Wed Thu Fri Sat Sun"},
                              {"workstart", clockText(now + c.startsIn * 3600)},
                              {"workend", clockText(now + c.endsIn * 3600)}});
        ASSERT_TRUE(waitForIdleLines(*run->program, 1, run->program->startedAt() + 6s))
            << transcript(*run->program);
        EXPECT_EQ(nudgedWithin(c.nudged ? threshold + 4 : 3 * threshold + 2), c.nudged)
            << c.name << transcript(*run->program);
        const auto lines = run->program->lines();
        EXPECT_EQ(std::any_of(lines.begin(), lines.end(),
                              [&](const OutputLine& line) {
                                  return line.text.starts_with(
                                             "Brimlow is outside work hours until ") &&
                                         line.text.ends_with(clockText(now + c.startsIn * 3600));
                              }),
                  !c.nudged)
            << c.name << transcript(*run->program);
    }
}

// A screen reader's toggle reaches the program as a click does: saved, and acted on.
TEST_F(Schedule, CheckBoxesToggledByAssistiveTechnologyTakeEffect) {
    requireTrayHost();
    struct Case {
        const char* name;
        const char* key;
    };
    auto run = startWith({});
    ASSERT_TRUE(waitForPreferencesWindow(x(), run->program->pid(), run->program->startedAt() + 5s))
        << transcript(*run->program);
    ASSERT_TRUE(pollUntil(run->program->startedAt() + 5s,
                          [&] { return embeddedIcon(x(), run->program->pid()).has_value(); }));
    for (const Case& c : {Case{"Only during work hours", "workhours"},
                          Case{"Pause while on battery", "pauseonbattery"},
                          Case{"Hide the tray icon", "hideicon"}}) {
        std::vector<AccessibleNode> trees;
        const AccessibleNode* box = waitForAccessible(*run, trees, [&](const AccessibleNode& node) {
            std::string name = node.name;
            std::erase(name, '&');
            return node.roleName == "check box" && name == c.name;
        });
        ASSERT_TRUE(box) << c.name << describe(trees);
        ASSERT_TRUE(
            doAccessibleAction(run->sandbox.busAddress(), run->program->pid(), box->path, "Toggle"))
            << c.name;
        EXPECT_TRUE(pollUntil(Clock::now() + 3s, [&] {
            return run->sandbox.readPreferences()[c.key] == "1";
        })) << c.name;
    }
    EXPECT_TRUE(pollUntil(Clock::now() + 3s, [&] {
        return !embeddedIcon(x(), run->program->pid()).has_value();
    })) << "the icon stayed in the tray";
}

} // namespace
} // namespace brimlow::e2e

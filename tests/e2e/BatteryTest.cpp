// clang-format off
// Qt before Xlib, which DesktopTest.h brings and whose macros (None, Bool, Status) break Qt's
// headers.
#include "harness/QtBus.h"
#include <QDBusVariant>
// clang-format on

#include "DesktopTest.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace brimlow::e2e {
namespace {

constexpr int threshold = 15;
const PointerPosition restingAt{100, 100};

const QString upowerName = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");

bool dbusmockInstalled() {
    return std::system("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") == 0;
}

// A system bus of the test's own, so that the UPower the program hears is the one the test
// plays and not the machine's. It starts no services on demand: one started by a question
// would outlive the bus.
class SystemBus {
public:
    SystemBus() {
        const auto configuration = dir_.path() / "system.conf";
        std::ofstream(configuration) << R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)";
        SpawnOptions options;
        options.argv = {"dbus-daemon", "--config-file=" + configuration.string(), "--nofork",
                        "--print-address=3"};
        options.handshakeFd = 3;
        options.discardStderr = true;
        daemon_ = std::make_unique<Child>(options);
        auto address = daemon_->readHandshake(10s);
        if (!address || address->empty()) {
            throw std::runtime_error("the system bus's dbus-daemon did not report its address");
        }
        address_ = *address;
    }

    const std::string& address() const { return address_; }

private:
    TempDir dir_;
    std::unique_ptr<Child> daemon_;
    std::string address_;
};

// UPower as python3-dbusmock's template plays it on `bus`, with the machine's own battery
// present behind its display device.
class MockUPower {
public:
    explicit MockUPower(const SystemBus& bus) : driver_(bus.address()) {
        SpawnOptions options;
        options.argv = {"/usr/bin/python3", "-m",       "dbusmock",     "--system",
                        "--template",       "upower",   "--parameters", R"({"OnBattery": false})",
                        "--logfile",        "/dev/null"};
        options.env.set("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
        options.captureStdout = true;
        options.stderrToStdout = true;
        service_ = std::make_unique<Child>(options);
        // The name is taken before the template is loaded, but calls wait for both.
        const bool answered = pollUntil(
            Clock::now() + 10s,
            [&] {
                try {
                    driver_.call(upowerName, QStringLiteral("/"),
                                 QStringLiteral("org.freedesktop.DBus.Peer"),
                                 QStringLiteral("Ping"));
                    return true;
                } catch (const std::runtime_error&) {
                    return false;
                }
            },
            50ms);
        if (!answered) {
            throw std::runtime_error("dbusmock's upower template never answered:" +
                                     transcriptOf(*service_));
        }
        // Only the machine's own battery counts, not a UPS: the display device says which.
        constexpr uint batteryType = 2;
        const QString displayDevice =
            QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
        const QString device = QStringLiteral("org.freedesktop.UPower.Device");
        set(displayDevice, device, QStringLiteral("Type"), QVariant::fromValue(batteryType));
        set(displayDevice, device, QStringLiteral("IsPresent"), true);
    }

    // dbusmock's Set sends PropertiesChanged, as UPower does when the supply changes.
    void setOnBattery(bool onBattery) {
        set(upowerPath, upowerName, QStringLiteral("OnBattery"), onBattery);
    }

private:
    void set(const QString& path, const QString& interface, const QString& property,
             const QVariant& value) {
        driver_.call(upowerName, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("Set"),
                     {interface, property, QVariant::fromValue(QDBusVariant(value))});
    }

    QtBusConnection driver_;
    std::unique_ptr<Child> service_;
};

bool printedSince(const Child& program, const std::string& text, Clock::time_point since) {
    const auto lines = program.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const OutputLine& line) {
        return line.at >= since && line.text == text;
    });
}

class Battery : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!dbusmockInstalled()) {
            GTEST_SKIP() << "python3-dbusmock, which plays UPower, is not installed";
        }
        systemBus = std::make_unique<SystemBus>();
        upower = std::make_unique<MockUPower>(*systemBus);
        sandbox = std::make_unique<Sandbox>(displayName());
        sandbox->writePreferences(
            {{"idleseconds", std::to_string(threshold)}, {"pauseonbattery", "1"}});
        Environment env = sandbox->environment();
        env.set("DBUS_SYSTEM_BUS_ADDRESS", systemBus->address());
        env.set("BRIMLOW_SERVER_HOST", unreachableServerHost());
        // Fresh input, so that no nudge of the start is still on its way when the battery
        // takes over.
        x().fakeMotion(600, 600);
        program = startProgram(env);
    }

    // Everything the test started ends before DesktopTest looks for leftovers; the program and
    // the mock leave their buses first, so neither sees its bus vanish under it.
    void TearDown() override {
        program.reset();
        upower.reset();
        systemBus.reset();
        sandbox.reset();
        DesktopTest::TearDown();
    }

    // Places the user's last input, then whether the pointer left it within `seconds`.
    bool nudgedWithin(int seconds) {
        x().fakeMotion(restingAt.x, restingAt.y);
        return pollUntil(
            Clock::now() + std::chrono::seconds(seconds),
            [&] { return x().pointer() != restingAt; }, 50ms);
    }

    bool printsWithin(const std::string& text, Clock::time_point since, Clock::duration timeout) {
        return pollUntil(Clock::now() + timeout,
                         [&] { return printedSince(*program, text, since); });
    }

    std::unique_ptr<SystemBus> systemBus;
    std::unique_ptr<MockUPower> upower;
    std::unique_ptr<Sandbox> sandbox;
    std::unique_ptr<Child> program;
};

TEST_F(Battery, NudgesPauseWhileUnpluggedAndResumeOnMains) {
    ASSERT_TRUE(waitForIdleLines(*program, 1, program->startedAt() + 6s)) << transcript(*program);
    const auto lines = program->lines();
    EXPECT_TRUE(std::any_of(
        lines.begin(), lines.end(),
        [](const OutputLine& line) { return line.text.ends_with("; power state from UPower"); }))
        << "the start-up line does not name UPower with a battery" << transcript(*program);

    const auto unplugged = Clock::now();
    upower->setOnBattery(true);
    ASSERT_TRUE(printsWithin("Brimlow is paused while on battery", unplugged, 5s))
        << transcript(*program);
    EXPECT_FALSE(nudgedWithin(3 * threshold + 2)) << "nudged on battery" << transcript(*program);

    const auto pluggedIn = Clock::now();
    upower->setOnBattery(false);
    EXPECT_TRUE(printsWithin("Brimlow is active", pluggedIn, 5s)) << transcript(*program);
    EXPECT_TRUE(nudgedWithin(threshold + 4)) << "no nudge back on mains" << transcript(*program);
}

} // namespace
} // namespace brimlow::e2e

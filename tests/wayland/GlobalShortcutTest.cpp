// The global shortcut through the desktop portal's GlobalShortcuts: with KDE's backend on headless
// KWin, where KDE's shortcut service (kglobalaccel) presses it as the user's keys would, and where
// the session has no portal, or a portal with no desktop behind it.
#include "../e2e/WaylandTest.h"
#include "harness/KdeShortcuts.h"
#include "harness/QtBus.h"
#include "platform/linux/wayland/PortalGlobalShortcut.h"
#include "platform/sim/SimDesktop.h"

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QMap>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>

// Xlib defines None and Bool as macros: it must follow Qt and gtest, whose own names they would
// hit.
#include "harness/XServer.h"

namespace brimlow::e2e {
namespace {

using platform::linuxdesktop::PortalGlobalShortcut;

const QString portal = QStringLiteral("org.freedesktop.portal.Desktop");
const std::string identifier = "com.pellvane.Brimlow2";

// What the shortcut printed, a line each, for failure messages.
std::string linesOf(const platform::sim::SimConsole& console) {
    std::string text;
    for (const auto& line : console.lines()) {
        text += "\n  " + line;
    }
    return text;
}

// The shortcut in this process, on a session bus the test sets up: Qt's session bus is the
// process's one, set before Qt first connects, so one test per process, as ctest runs them.
class ShortcutTest : public WaylandTest {
protected:
    // Makes `busAddress` the process's session bus.
    void useBus(const std::string& busAddress) {
        setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
        static int argc = 1;
        static char name[] = "brimlow-shortcut-tests";
        static char* argv[] = {name, nullptr};
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    // Qt goes before the session whose bus it used, and the session before the check that
    // nothing is left running.
    void endQt() { application.reset(); }

    // Runs Qt's events until `done` holds or `limit` has passed; whether it holds.
    template <typename Done> bool runUntil(Done done, Clock::duration limit) {
        const auto deadline = Clock::now() + limit;
        while (!done() && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return done();
    }

    // A shortcut bound as the program binds it, counting presses and changes of its reason.
    struct Bound {
        explicit Bound(platform::Console& console) : shortcut(identifier, console) {
            shortcut.observe([this] { ++changes; });
            shortcut.bind([this] { ++presses; });
        }
        PortalGlobalShortcut shortcut;
        int presses = 0;
        int changes = 0;
    };

    std::unique_ptr<QCoreApplication> application;
    platform::sim::SimConsole console;
};

// KDE Plasma: KWin, with the desktop portal and KDE's backend started by its session bus.
class KdeShortcut : public ShortcutTest {
protected:
    std::optional<std::string> missingPackage() const override {
        if (auto missing = missingKWinPackage()) {
            return missing;
        }
        if (!std::filesystem::exists(
                "/usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.kde.service")) {
            return "xdg-desktop-portal-kde";
        }
        return std::nullopt;
    }

    void SetUp() override {
        ShortcutTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        sandbox = std::make_unique<Sandbox>("");
        kwin = std::make_unique<HeadlessKWin>(*sandbox, std::vector<std::filesystem::path>{},
                                              Portals::inTheSession);
        bus = std::make_unique<QtBusConnection>(sandbox->busAddress());
        if (const auto why = whyNoKdeShortcuts(*bus)) {
            GTEST_SKIP() << *why;
        }
        useBus(sandbox->busAddress());
    }
    void TearDown() override {
        endQt();
        bus.reset();
        kwin.reset();
        sandbox.reset();
        ShortcutTest::TearDown();
    }

    // Presses the shortcut the portal registered for the program, as KDE does for its keys.
    void press() {
        EXPECT_TRUE(pressKdeShortcut(*bus, QStringLiteral("toggle")))
            << "KDE's shortcut service has no shortcut named toggle";
    }

    // Whether `shortcut` says it is bound in a line after the first `linesBefore`, once it has
    // either said so or given a reason.
    bool waitUntilBound(const Bound& bound, std::size_t linesBefore) {
        const auto said = [&] {
            const auto lines = console.lines();
            return std::any_of(
                lines.begin() + std::ptrdiff_t(linesBefore), lines.end(),
                [](const std::string& line) { return line.starts_with("Global shortcut: "); });
        };
        runUntil([&] { return said() || !bound.shortcut.unavailableReason().empty(); }, 15s);
        return said();
    }

    std::unique_ptr<Sandbox> sandbox;
    std::unique_ptr<HeadlessKWin> kwin;
    std::unique_ptr<QtBusConnection> bus;
};

// Bound at the first start, the shortcut runs the program's function at each press; a later
// start finds it kept and binds nothing, which is what would show the desktop's dialog (or its
// shortcut settings) again; a portal that goes away takes the shortcut along, and says so.
TEST_F(KdeShortcut, EveryStartTakesThePressesAndOnlyTheFirstAsksToBind) {
    {
        Bound first(console);
        ASSERT_TRUE(waitUntilBound(first, 0)) << linesOf(console);
        // The keys the program suggested, which the desktop had free.
        EXPECT_NE(console.lines().back().find("Ctrl+Alt+B"), std::string::npos) << linesOf(console);
        press();
        press();
        EXPECT_TRUE(runUntil([&] { return first.presses == 2; }, 5s)) << first.presses;
        EXPECT_EQ(first.shortcut.unavailableReason(), "");
        EXPECT_EQ(first.changes, 0);
    }

    SpawnOptions monitor;
    monitor.argv = {"dbus-monitor", "--address", sandbox->busAddress(),
                    "type='method_call',interface='org.freedesktop.impl.portal.GlobalShortcuts'"};
    monitor.captureStdout = true;
    Child calls(monitor);
    // It becomes a monitor by giving up its name.
    ASSERT_TRUE(pollUntil(Clock::now() + 5s, [&] {
        const auto lines = calls.lines();
        return std::any_of(lines.begin(), lines.end(), [](const OutputLine& line) {
            return line.text.find("member=NameLost") != std::string::npos;
        });
    })) << transcriptOf(calls);
    const std::size_t linesBefore = console.lines().size();
    Bound later(console);
    ASSERT_TRUE(waitUntilBound(later, linesBefore)) << linesOf(console);
    press();
    EXPECT_TRUE(runUntil([&] { return later.presses == 1; }, 5s)) << later.presses;
    const auto seen = calls.lines();
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [](const OutputLine& line) {
                                return line.text.find("member=CreateSession") != std::string::npos;
                            }))
        << "the monitor saw nothing of the later start:" << transcriptOf(calls);
    EXPECT_FALSE(std::any_of(seen.begin(), seen.end(), [](const OutputLine& line) {
        return line.text.find("member=BindShortcuts") != std::string::npos;
    })) << transcriptOf(calls);

    const auto portalProcess = bus->ownerPid(portal);
    ASSERT_TRUE(portalProcess);
    kill(*portalProcess, SIGTERM);
    EXPECT_TRUE(runUntil([&] { return later.changes == 1; }, 5s)) << linesOf(console);
    EXPECT_NE(later.shortcut.unavailableReason().find("brimlow toggle"), std::string::npos)
        << later.shortcut.unavailableReason();
}

// Sessions where no shortcut comes: the reason tells the user to bind the command instead, once.
enum class Session {
    // A session bus that starts no desktop portal.
    withoutAPortal,
    // An X server and a session bus that starts the portal, but no desktop behind it.
    x11WithoutADesktop,
};

class Unavailable : public ShortcutTest, public ::testing::WithParamInterface<Session> {
protected:
    std::optional<std::string> missingPackage() const override {
        if (!findProgram("xdg-dbus-proxy")) {
            return "xdg-dbus-proxy";
        }
        if (!std::filesystem::exists("/usr/libexec/xdg-desktop-portal")) {
            return "xdg-desktop-portal";
        }
        return firstMissingPackage({{"Xvfb", "xvfb"}, {"dbus-daemon", "dbus"}});
    }

    void SetUp() override {
        ShortcutTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        switch (GetParam()) {
        case Session::withoutAPortal: {
            sandbox = std::make_unique<Sandbox>("");
            // Only the bus itself answers through it.
            SpawnOptions options;
            options.argv = {"xdg-dbus-proxy", sandbox->busAddress(),
                            (proxyDir.path() / "bus").string(), "--filter"};
            proxy = std::make_unique<Child>(options);
            ASSERT_TRUE(pollUntil(Clock::now() + 5s, [&] {
                return std::filesystem::exists(proxyDir.path() / "bus");
            }));
            useBus("unix:path=" + (proxyDir.path() / "bus").string());
            break;
        }
        case Session::x11WithoutADesktop:
            x = std::make_unique<VirtualServer>();
            sandbox = std::make_unique<Sandbox>(x->displayName());
            qDBusRegisterMetaType<QMap<QString, QString>>();
            QtBusConnection(sandbox->busAddress())
                .call(QStringLiteral("org.freedesktop.DBus"),
                      QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus"),
                      QStringLiteral("UpdateActivationEnvironment"),
                      {QVariant::fromValue(QMap<QString, QString>{
                          {QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11")},
                          {QStringLiteral("XDG_CURRENT_DESKTOP"), QString()},
                          {QStringLiteral("WAYLAND_DISPLAY"), QString()}})});
            useBus(sandbox->busAddress());
            break;
        }
    }
    void TearDown() override {
        endQt();
        proxy.reset();
        sandbox.reset();
        x.reset();
        ShortcutTest::TearDown();
    }

    TempDir proxyDir;
    std::unique_ptr<VirtualServer> x;
    std::unique_ptr<Sandbox> sandbox;
    std::unique_ptr<Child> proxy;
};

TEST_P(Unavailable, TheReasonSaysToBindTheCommandInstead) {
    Bound shortcut(console);
    ASSERT_TRUE(runUntil([&] { return shortcut.changes > 0; }, 30s)) << linesOf(console);
    runUntil([] { return false; }, 1s);
    EXPECT_EQ(shortcut.changes, 1);
    const std::string reason = shortcut.shortcut.unavailableReason();
    EXPECT_NE(reason.find("bind the command brimlow toggle"), std::string::npos) << reason;
    EXPECT_EQ(console.lines().back(), reason);
}

INSTANTIATE_TEST_SUITE_P(Sessions, Unavailable,
                         ::testing::Values(Session::withoutAPortal, Session::x11WithoutADesktop),
                         [](const ::testing::TestParamInfo<Session>& session) {
                             return session.param == Session::withoutAPortal ? "WithoutAPortal"
                                                                             : "X11WithoutADesktop";
                         });

} // namespace
} // namespace brimlow::e2e

// The program's global shortcut in KDE Plasma's X11 session (Debian 12's Plasma starts in one):
// the desktop portal with KDE's backend and KDE's shortcut service on the test's display, the
// shortcut pressed as the keys bound to it would press it.

// clang-format off
// Qt before Xlib, which DesktopTest.h brings and whose macros (None, Bool, Status) break Qt's
// headers.
#include "harness/KdeShortcuts.h"
#include "harness/QtBus.h"
#include <QDBusMetaType>
#include <QMap>
// clang-format on

#include "DesktopTest.h"

#include <algorithm>
#include <filesystem>

namespace brimlow::e2e {
namespace {

class KdeShortcut : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (!std::filesystem::exists(
                "/usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.kde.service")) {
            GTEST_SKIP() << "xdg-desktop-portal-kde is not installed; scripts/test installs it";
        }
        sandbox = std::make_unique<Sandbox>(displayName());
        env = sandbox->environment();
        env.set("XDG_CURRENT_DESKTOP", "KDE");
        env.set("XDG_SESSION_TYPE", "x11");
        env.set("BRIMLOW_SERVER_HOST", unreachableServerHost());
        // The portal and its backends, which the bus starts, are the session's as well.
        qDBusRegisterMetaType<QMap<QString, QString>>();
        bus = std::make_unique<QtBusConnection>(sandbox->busAddress());
        bus->call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"),
                  QStringLiteral("UpdateActivationEnvironment"),
                  {QVariant::fromValue(QMap<QString, QString>{
                      {QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE")},
                      {QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11")}})});
        if (const auto why = whyNoKdeShortcuts(*bus)) {
            GTEST_SKIP() << *why;
        }
    }

    // The bus goes before the harness looks for what the test left running.
    void TearDown() override {
        bus.reset();
        sandbox.reset();
        DesktopTest::TearDown();
    }

    // Whether the program has printed `text` as a line after its first `seen` lines, once it has
    // within `limit`.
    static bool printsAfter(const Child& program, std::size_t seen, const std::string& text,
                            Clock::duration limit) {
        return pollUntil(Clock::now() + limit, [&] {
            const auto lines = program.lines();
            return lines.size() > seen &&
                   std::any_of(lines.begin() + std::ptrdiff_t(seen), lines.end(),
                               [&](const OutputLine& line) { return line.text == text; });
        });
    }

    std::unique_ptr<Sandbox> sandbox;
    Environment env;
    std::unique_ptr<QtBusConnection> bus;
};

TEST_F(KdeShortcut, EachPressPausesOrResumesTheRunningProgram) {
    auto program = startProgram(env);
    ASSERT_TRUE(pollUntil(Clock::now() + 10s, [&] {
        const auto lines = program->lines();
        return std::any_of(lines.begin(), lines.end(), [](const OutputLine& line) {
            return line.text.starts_with("Global shortcut: ");
        });
    })) << transcript(*program);

    for (const char* state : {"Brimlow is paused until resumed", "Brimlow is active"}) {
        const std::size_t seen = program->lines().size();
        ASSERT_TRUE(pressKdeShortcut(*bus, QStringLiteral("toggle"))) << transcript(*program);
        EXPECT_TRUE(printsAfter(*program, seen, state, 5s))
            << "no \"" << state << "\" after the press" << transcript(*program);
    }
}

} // namespace
} // namespace brimlow::e2e

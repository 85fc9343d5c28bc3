#include "TestSupport.h"
#include "platform/linux/qt/DBusSessionLock.h"
#include "platform/linux/qt/UPowerSource.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace brimlow::testing {
namespace {

using namespace platform::linuxdesktop;
using namespace std::chrono_literals;

const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString upowerName = QStringLiteral("org.freedesktop.UPower");
const QString upowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString displayDevicePath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString login1Name = QStringLiteral("org.freedesktop.login1");
const QString login1Path = QStringLiteral("/org/freedesktop/login1");

bool dbusmockInstalled() {
    static const bool installed =
        std::system("/usr/bin/python3 -c 'import dbusmock' 2>/dev/null") == 0;
    return installed;
}

// How the tests speak to the services they play: a connection apart from the one the code
// under test shares.
QDBusConnection driver() {
    return QDBusConnection::connectToBus(QDBusConnection::SystemBus,
                                         QStringLiteral("brimlow-test-driver"));
}

// A system service played by one of python3-dbusmock's templates on the private system bus,
// from the moment it answers until the object ends and it quits.
//
// While a test sets the service up, its main thread runs no events, so the code under test
// hears of the service's arrival only afterwards, as it would of a service set up before it
// took its name.
class MockService {
public:
    MockService(const std::string& templateName, QString name, QString path,
                const std::string& parameters)
        : name_(std::move(name)), path_(std::move(path)),
          process_({"/usr/bin/python3", "-m", "dbusmock", "--system", "--template", templateName,
                    "--parameters", parameters, "--logfile", "/dev/null"}) {
        // The name is taken before the template is loaded, but calls wait for both.
        for (auto waited = 0ms; waited < 10s; waited += 20ms) {
            if (driver()
                    .call(QDBusMessage::createMethodCall(
                        name_, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"),
                        QStringLiteral("Ping")))
                    .type() == QDBusMessage::ReplyMessage) {
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        throw std::runtime_error("dbusmock's " + templateName + " template never answered");
    }

    // Throws when the service refuses, so that a test never goes on with a service that isn't
    // set up as it says.
    void call(const QString& path, const QString& interface, const QString& method,
              const QVariantList& arguments) const {
        QDBusMessage message = QDBusMessage::createMethodCall(name_, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage answer = driver().call(message);
        if (answer.type() != QDBusMessage::ReplyMessage) {
            throw std::runtime_error(method.toStdString() + " on " + path.toStdString() +
                                     " failed: " + answer.errorMessage().toStdString());
        }
    }

    // The property is set and its PropertiesChanged sent.
    void set(const QString& path, const QString& interface, const QString& property,
             const QVariant& value) const {
        call(path, properties, QStringLiteral("Set"),
             {interface, property, QVariant::fromValue(QDBusVariant(value))});
    }

    // dbusmock's own methods, on the service's main object.
    void mock(const QString& method, const QVariantList& arguments) const {
        call(path_, QStringLiteral("org.freedesktop.DBus.Mock"), method, arguments);
    }

private:
    QString name_;
    QString path_;
    ChildProcess process_;
};

class SystemServices : public ::testing::Test {
protected:
    void SetUp() override {
        if (!dbusmockInstalled()) {
            GTEST_SKIP() << "python3-dbusmock, which plays UPower and logind, is not installed";
        }
        usePrivateSystemBus();
        // The lock state's screen savers are looked for on the session bus.
        usePrivateSessionBus();
        ensureQtApplication();
    }
};

// --- UPower -------------------------------------------------------------------------------

// What UPower's display device, the sum of the machine's power supplies, says.
enum class Supply { Battery, BatteryTakenOut, Ups, NoDisplayDevice };

class MockUPower {
public:
    MockUPower(bool onBattery, Supply supply)
        : service_("upower", upowerName, upowerPath,
                   onBattery ? R"({"OnBattery": true})" : R"({"OnBattery": false})") {
        setSupply(supply);
    }

    void setOnBattery(bool onBattery) const {
        service_.set(upowerPath, upowerName, QStringLiteral("OnBattery"), onBattery);
    }

    void setSupply(Supply supply) const {
        switch (supply) {
        case Supply::Battery:
            setDisplayDevice(batteryType, true);
            break;
        case Supply::BatteryTakenOut:
            setDisplayDevice(batteryType, false);
            break;
        case Supply::Ups:
            setDisplayDevice(upsType, true);
            break;
        case Supply::NoDisplayDevice:
            service_.mock(QStringLiteral("RemoveObject"), {displayDevicePath});
            break;
        }
    }

private:
    static constexpr uint batteryType = 2;
    static constexpr uint upsType = 3;

    void setDisplayDevice(uint type, bool present) const {
        const QString device = QStringLiteral("org.freedesktop.UPower.Device");
        service_.set(displayDevicePath, device, QStringLiteral("Type"), QVariant::fromValue(type));
        service_.set(displayDevicePath, device, QStringLiteral("IsPresent"), present);
    }

    MockService service_;
};

// Whether a reason holds the words; with none, whether there is no reason at all.
bool reasonSays(const std::string& reason, const std::string& words) {
    return words.empty() ? reason.empty() : reason.find(words) != std::string::npos;
}

// Cases go by their names, in test names and in gtest's messages.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case>& test) {
    return test.param.name;
}

const std::string noBattery = "no battery";
const std::string noUPower = "UPower is not running";

struct PowerAtStart {
    const char* name;
    // No UPower at all without a supply.
    std::optional<Supply> supply;
    bool onBatteryAsUPowerSays;
    bool onBattery;
    std::string reason;
};

void PrintTo(const PowerAtStart& start, std::ostream* out) {
    *out << start.name;
}

class UPowerAtStart : public SystemServices, public ::testing::WithParamInterface<PowerAtStart> {};

TEST_P(UPowerAtStart, IsReadAtOnce) {
    const PowerAtStart& start = GetParam();
    std::optional<MockUPower> upower;
    if (start.supply) {
        upower.emplace(start.onBatteryAsUPowerSays, *start.supply);
    }
    UPowerSource power;
    EXPECT_EQ(power.onBattery(), start.onBattery);
    EXPECT_TRUE(reasonSays(power.unavailableReason(), start.reason)) << power.unavailableReason();
    EXPECT_EQ(power.description().starts_with("power state from UPower"), start.supply.has_value())
        << power.description();
}

INSTANTIATE_TEST_SUITE_P(
    UPower, UPowerAtStart,
    ::testing::Values(
        PowerAtStart{"OnBattery", Supply::Battery, true, true, ""},
        PowerAtStart{"OnMains", Supply::Battery, false, false, ""},
        // OnBattery tells of a UPS that runs a desktop too: only the machine's own battery
        // counts.
        PowerAtStart{"BatteryTakenOut", Supply::BatteryTakenOut, true, false, noBattery},
        PowerAtStart{"UpsOnly", Supply::Ups, true, false, noBattery},
        PowerAtStart{"NoDisplayDevice", Supply::NoDisplayDevice, true, false, noBattery},
        PowerAtStart{"NoUPower", std::nullopt, false, false, noUPower}),
    caseName<PowerAtStart>);

TEST_F(SystemServices, PowerChangesReachTheObserversOnTheMainThreadOnceEach) {
    MockUPower upower(false, Supply::Battery);
    UPowerSource power;
    int calls = 0;
    bool onMainThread = true;
    const auto mainThread = std::this_thread::get_id();
    power.observe([&] {
        ++calls;
        onMainThread = onMainThread && std::this_thread::get_id() == mainThread;
    });

    struct Step {
        const char* what;
        std::function<void()> change;
        bool onBattery;
        std::string reason;
        // How many times the observers have heard of a change by now.
        int calls;
    };
    const Step steps[] = {
        {"unplugged", [&] { upower.setOnBattery(true); }, true, "", 1},
        {"unplugged again", [&] { upower.setOnBattery(true); }, true, "", 1},
        {"battery taken out", [&] { upower.setSupply(Supply::BatteryTakenOut); }, false, noBattery,
         2},
        {"plugged in without a battery", [&] { upower.setOnBattery(false); }, false, noBattery, 2},
        {"battery back", [&] { upower.setSupply(Supply::Battery); }, false, "", 3},
        {"unplugged with it", [&] { upower.setOnBattery(true); }, true, "", 4},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // A step that changes nothing is checked by the next: its signal comes first.
        ASSERT_TRUE(runEventsUntil([&] {
            return power.onBattery() == step.onBattery &&
                   reasonSays(power.unavailableReason(), step.reason);
        })) << power.unavailableReason();
        EXPECT_EQ(calls, step.calls);
    }
    EXPECT_TRUE(onMainThread);
}

TEST_F(SystemServices, AUPowerThatComesAndGoesIsFollowed) {
    std::optional<MockUPower> upower;
    UPowerSource power;
    int calls = 0;
    power.observe([&] { ++calls; });
    EXPECT_TRUE(reasonSays(power.unavailableReason(), noUPower));

    upower.emplace(true, Supply::Battery);
    ASSERT_TRUE(runEventsUntil([&] { return power.onBattery(); }));
    EXPECT_EQ(calls, 1);

    upower.reset();
    ASSERT_TRUE(runEventsUntil([&] { return reasonSays(power.unavailableReason(), noUPower); }));
    EXPECT_FALSE(power.onBattery());
    EXPECT_EQ(calls, 2);

    upower.emplace(true, Supply::Battery);
    ASSERT_TRUE(runEventsUntil([&] { return power.onBattery(); }));
    EXPECT_EQ(power.unavailableReason(), "");
    EXPECT_EQ(calls, 3);

    // The new UPower's signals are heard as the first one's were.
    upower->setOnBattery(false);
    ASSERT_TRUE(runEventsUntil([&] { return !power.onBattery(); }));
    EXPECT_EQ(calls, 4);
}

// Run in a process of its own: Qt keeps the system bus connection a process first makes.
void exitWithoutASystemBus() {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system_bus_socket", 1);
    int argc = 1;
    char name[] = "brimlow-tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    UPowerSource power;
    const bool saysSo = power.unavailableReason().find("system bus") != std::string::npos;
    std::exit(saysSo && !power.onBattery() ? 0 : 1);
}

TEST(NoSystemBus, ThePowerSourceSaysSoAndNothingElse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithoutASystemBus(), ::testing::ExitedWithCode(0), "^$");
}

// --- logind -------------------------------------------------------------------------------

struct LoginSession {
    QString id;
    bool locked;
};

QString sessionPath(const QString& id) {
    return login1Path + QStringLiteral("/session/") + id;
}

class MockLogind {
public:
    // `sessionOfThisProcess` is what GetSessionByPID answers for this process; for any other
    // process, or for this one when it is empty, it answers as logind does for a process outside
    // every session.
    MockLogind(const std::vector<LoginSession>& sessions, const QString& sessionOfThisProcess)
        : service_("logind", login1Name, login1Path, "{}") {
        QString answer = QStringLiteral("raise dbus.exceptions.DBusException('no session', "
                                        "name='org.freedesktop.login1.NoSessionForPID')\n");
        if (!sessionOfThisProcess.isEmpty()) {
            answer = QStringLiteral("if args[0] != %1:\n    %2ret = '%3'\n")
                         .arg(getpid())
                         .arg(answer)
                         .arg(sessionPath(sessionOfThisProcess));
        }
        service_.mock(QStringLiteral("AddMethod"),
                      {QStringLiteral("org.freedesktop.login1.Manager"),
                       QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
                       answer});
        for (const LoginSession& session : sessions) {
            service_.mock(QStringLiteral("AddSession"),
                          {session.id, QStringLiteral("seat0"), uint(getuid()),
                           QStringLiteral("someone"), true});
            setLocked(session.id, session.locked);
        }
    }

    void setLocked(const QString& session, bool locked) const {
        service_.call(sessionPath(session), QStringLiteral("org.freedesktop.login1.Session"),
                      QStringLiteral("SetLockedHint"), {locked});
    }

private:
    MockService service_;
};

struct SessionLookup {
    const char* name;
    QString sessionOfThisProcess;
    const char* xdgSessionId;
    // None when the program belongs to no session.
    QString followed;
};

void PrintTo(const SessionLookup& lookup, std::ostream* out) {
    *out << lookup.name;
}

class LoginSessionLookup : public SystemServices,
                           public ::testing::WithParamInterface<SessionLookup> {};

// Every session but the one to follow starts locked, so following another shows at once.
TEST_P(LoginSessionLookup, FollowsTheProgramsOwnSession) {
    const SessionLookup& lookup = GetParam();
    ScopedEnvironment sessionId("XDG_SESSION_ID", lookup.xdgSessionId);
    std::vector<LoginSession> sessions;
    for (const char* id : {"c1", "c2", "c3"}) {
        sessions.push_back({QString::fromLatin1(id), id != lookup.followed});
    }
    MockLogind logind(sessions, lookup.sessionOfThisProcess);
    DBusSessionLock lock;
    EXPECT_FALSE(lock.isLocked());
    EXPECT_EQ(lock.description().find("from logind") != std::string::npos,
              !lookup.followed.isEmpty())
        << lock.description();
    if (lookup.followed.isEmpty()) {
        return;
    }

    int calls = 0;
    lock.observe([&] { ++calls; });
    logind.setLocked(lookup.followed, true);
    ASSERT_TRUE(runEventsUntil([&] { return lock.isLocked(); }));
    EXPECT_EQ(calls, 1);
    logind.setLocked(lookup.followed, false);
    ASSERT_TRUE(runEventsUntil([&] { return !lock.isLocked(); }));
    EXPECT_EQ(calls, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Logind, LoginSessionLookup,
    ::testing::Values(SessionLookup{"ByProcess", "c1", "c2", "c1"},
                      // A program started by the user's service manager is in no session.
                      SessionLookup{"ByEnvironmentOutsideEverySession", "", "c2", "c2"},
                      SessionLookup{"Neither", "", nullptr, ""}),
    caseName<SessionLookup>);

TEST_F(SystemServices, LogindThatComesAndGoesIsFollowed) {
    std::optional<MockLogind> logind;
    logind.emplace(std::vector<LoginSession>{{"c1", true}}, "c1");
    DBusSessionLock lock;
    int calls = 0;
    lock.observe([&] { ++calls; });
    EXPECT_TRUE(lock.isLocked());

    logind.reset();
    ASSERT_TRUE(runEventsUntil([&] { return !lock.isLocked(); }));
    EXPECT_EQ(calls, 1);

    logind.emplace(std::vector<LoginSession>{{"c1", true}}, "c1");
    ASSERT_TRUE(runEventsUntil([&] { return lock.isLocked(); }));
    EXPECT_EQ(calls, 2);

    logind->setLocked("c1", false);
    ASSERT_TRUE(runEventsUntil([&] { return !lock.isLocked(); }));
    EXPECT_EQ(calls, 3);
}

} // namespace
} // namespace brimlow::testing

#include "platform/linux/base/ControlClient.h"

#include "TestSupport.h"
#include "platform/linux/base/CommandLine.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <gtest/gtest.h>
#include <mutex>

namespace brimlow::testing {
namespace {

using namespace platform::linuxdesktop;
using platform::ControlRequest;
using Kind = ControlRequest::Kind;
using Arguments = std::vector<std::string_view>;

const QString busName = "com.pellvane.Brimlow2";

// An action as it arrived (ActivateAction, sava{sv}): its name, and each parameter as its D-Bus
// type and value ("x 1800").
struct Action {
    QString name;
    QStringList parameters;
    bool operator==(const Action&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Action& action) {
    return out << action.name.toStdString() << " [" << action.parameters.join(", ").toStdString()
               << "]";
}

QStringList parametersOf(const QVariant& argument) {
    QStringList described;
    const auto array = argument.value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        QDBusVariant parameter;
        array >> parameter;
        const QVariant value = parameter.variant();
        described << QString::fromLatin1(QDBusMetaType::typeToSignature(value.metaType())) + " " +
                         value.toString();
    }
    array.endArray();
    return described;
}

// Plays the running program on a connection and a thread of its own, as another process
// would: records the actions it is asked for and answers its status with `properties`.
class RunningBrimlow final : public QDBusVirtualObject {
public:
    enum class Answer { reply, refusal, silence };

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        std::lock_guard lock(mutex_);
        if (answer_ == Answer::silence) {
            return true;
        }
        if (answer_ == Answer::refusal) {
            return connection.send(message.createErrorReply(
                "org.freedesktop.DBus.Error.InvalidArgs", "Brimlow has no such action"));
        }
        const QList<QVariant> arguments = message.arguments();
        if (message.interface() == "org.freedesktop.Application" &&
            message.member() == "ActivateAction" && message.signature() == "sava{sv}") {
            actions_.push_back({arguments[0].toString(), parametersOf(arguments[1])});
            return connection.send(message.createReply());
        }
        if (message.interface() == "org.freedesktop.DBus.Properties" &&
            message.member() == "GetAll" && arguments.value(0).toString() == controlInterface) {
            return connection.send(message.createReply(QVariant::fromValue(properties_)));
        }
        return false;
    }

    void answer(Answer answer, QVariantMap properties = {}) {
        std::lock_guard lock(mutex_);
        answer_ = answer;
        properties_ = std::move(properties);
    }
    std::vector<Action> actions() const {
        std::lock_guard lock(mutex_);
        return actions_;
    }

private:
    mutable std::mutex mutex_;
    Answer answer_ = Answer::reply;
    QVariantMap properties_;
    std::vector<Action> actions_;
};

using Answer = RunningBrimlow::Answer;

class ControlClient : public ::testing::Test {
protected:
    void SetUp() override {
        usePrivateSessionBus();
        ensureQtApplication();
        thread_.start();
        brimlow_.moveToThread(&thread_);
    }
    void TearDown() override {
        stop();
        thread_.quit();
        thread_.wait();
    }

    // The program runs and holds its name; `withControls` false plays a copy too old to have
    // them.
    void start(bool withControls = true) {
        if (withControls) {
            ASSERT_TRUE(connection().registerVirtualObject(applicationPath, &brimlow_));
        }
        ASSERT_TRUE(connection().registerService(busName));
    }
    void stop() {
        connection().unregisterService(busName);
        connection().unregisterObject(applicationPath);
    }

    // The running program's own connection, made once the test's bus is there.
    static QDBusConnection connection() {
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, "running-brimlow");
    }

    CommandLineAnswer ask(const Arguments& arguments) {
        return answerArguments(arguments, program_, clock_);
    }

    static void expectAnswer(const CommandLineAnswer& answer, std::optional<int> exitStatus,
                             std::optional<ControlRequest> startupRequest,
                             const std::string& output, const std::string& errors,
                             const std::string& asked) {
        EXPECT_EQ(answer.exitStatus, exitStatus) << asked;
        EXPECT_EQ(answer.startupRequest, startupRequest) << asked;
        EXPECT_EQ(answer.output, output) << asked;
        EXPECT_EQ(answer.errors, errors) << asked;
    }

    static std::string joined(const Arguments& arguments) {
        std::string text;
        for (std::string_view argument : arguments) {
            text += std::string(argument) + " ";
        }
        return text;
    }

    QThread thread_;
    RunningBrimlow brimlow_;
    platform::sim::SimRunLoop loop_;
    // 08:00 UTC.
    platform::sim::SimWallClock clock_{loop_};

private:
    const ProgramIdentity program_{"Brimlow", "2.0", busName.toStdString()};
    ScopedEnvironment zone_{"TZ", std::getenv("TZ")};
};

TEST_F(ControlClient, EachRequestReachesTheRunningCopyAsItsAction) {
    start();
    const std::vector<std::pair<Arguments, Action>> requests{
        {{"pause"}, {"pause", {}}},
        {{"pause", "2h30m"}, {"pause", {"x 9000"}}},
        {{"pause", "--until", "9:15"}, {"pause", {"x 4500"}}},
        {{"pause", "tomorrow"}, {"pause-until-tomorrow", {}}},
        {{"resume"}, {"resume", {}}},
        {{"toggle"}, {"toggle", {}}},
    };
    for (const auto& [arguments, action] : requests) {
        const auto before = brimlow_.actions().size();
        expectAnswer(ask(arguments), 0, std::nullopt, "", "", joined(arguments));
        const auto actions = brimlow_.actions();
        EXPECT_EQ(std::vector<Action>(actions.begin() + long(before), actions.end()),
                  std::vector<Action>{action})
            << joined(arguments);
    }
}

TEST_F(ControlClient, TheStatusIsToldAsTheRunningCopySaysIt) {
    start();
    const QVariantMap paused{
        {"State", "paused"},
        {"Until", qlonglong(1797255000)},
        {"Description", "paused until 14:30"},
        {"Count", qlonglong(42)},
        {"Threshold", 60},
        {"Locked", false},
        {"MayMovePointer", true},
        {"Mechanism", "X11: XScreenSaver idle time, XTEST moves"},
        {"IdleSeconds", 12.5},
    };
    // Integers of other widths, and a property this client does not know, are taken in stride.
    QVariantMap widths = paused;
    widths["Until"] = uint(1797255000);
    widths["Count"] = 42;
    widths["Threshold"] = qlonglong(60);
    widths["Volume"] = "loud";
    QVariantMap textCount = paused;
    textCount["Count"] = "42";
    QVariantMap noMechanism = paused;
    noMechanism.remove("Mechanism");

    const std::string forAPerson =
        "Brimlow is paused until 14:30\n"
        "Idle for 12.5 s; it nudges after 60 s of idle time\n"
        "Moved the pointer 42 times\n"
        "Screen locked: no\n"
        "Moving the pointer: allowed (X11: XScreenSaver idle time, XTEST moves)\n";
    struct Case {
        QVariantMap properties;
        Arguments arguments;
        int exitStatus;
        std::string output;
        std::string errors;
    };
    const Case cases[] = {
        {paused, {"status"}, 0, forAPerson, ""},
        {widths, {"status"}, 0, forAPerson, ""},
        {paused,
         {"status", "--json"},
         0,
         R"({"state":"paused","until":1797255000,"description":"paused until 14:30",)"
         R"("idleSeconds":12.5,"threshold":60,"count":42,"locked":false,"mayMovePointer":true,)"
         R"("mechanism":"X11: XScreenSaver idle time, XTEST moves"})"
         "\n",
         ""},
        {textCount,
         {"status"},
         1,
         "",
         "brimlow: Brimlow did not tell its status: its Count is of an unexpected type\n"},
        {noMechanism,
         {"status", "--json"},
         1,
         "",
         "brimlow: Brimlow did not tell its status: its answer has no Mechanism\n"},
    };
    for (const Case& c : cases) {
        brimlow_.answer(Answer::reply, c.properties);
        expectAnswer(ask(c.arguments), c.exitStatus, std::nullopt, c.output, c.errors,
                     joined(c.arguments));
    }
    EXPECT_TRUE(brimlow_.actions().empty());
}

// The desktop's actions start the program in the state asked for; so does the command line. A
// toggle turns on a program that was off.
TEST_F(ControlClient, WithNoCopyRunningARequestStartsTheProgramWithIt) {
    const std::vector<std::pair<Arguments, ControlRequest>> requests{
        {{"pause", "1h"}, {Kind::pause, 3600}},
        {{"pause"}, {Kind::pause, std::nullopt}},
        {{"pause", "tomorrow"}, {Kind::pauseUntilTomorrow, std::nullopt}},
        {{"resume"}, {Kind::resume, std::nullopt}},
        {{"toggle"}, {Kind::resume, std::nullopt}},
    };
    for (const auto& [arguments, request] : requests) {
        expectAnswer(ask(arguments), std::nullopt, request, "", "", joined(arguments));
    }
    // Standard output carries JSON alone.
    expectAnswer(ask({"status"}), 3, std::nullopt, "Brimlow is not running\n", "", "status");
    expectAnswer(ask({"status", "--json"}), 3, std::nullopt, "", "Brimlow is not running\n",
                 "status --json");
}

TEST_F(ControlClient, ARefusalSilenceOrAnOlderCopyFailsInOneLine) {
    struct Case {
        Answer answer;
        bool withControls;
        Arguments arguments;
        std::string errors;
    };
    const std::string older =
        "the running copy does not know this request (No such object path "
        "'/com/pellvane/Brimlow2'); it may be an older version: quit it and start it again\n";
    const Case cases[] = {
        {Answer::refusal,
         true,
         {"toggle"},
         "brimlow: Brimlow did not take the request: Brimlow has no such action\n"},
        {Answer::refusal,
         true,
         {"status"},
         "brimlow: Brimlow did not tell its status: Brimlow has no such action\n"},
        {Answer::reply,
         false,
         {"pause", "30m"},
         "brimlow: Brimlow did not take the request: " + older},
        {Answer::reply, false, {"status"}, "brimlow: Brimlow did not tell its status: " + older},
        // A copy that hangs: the command gives up after a few seconds.
        {Answer::silence,
         true,
         {"resume"},
         "brimlow: Brimlow did not take the request: no answer within 5 seconds\n"},
    };
    for (const Case& c : cases) {
        brimlow_.answer(c.answer);
        start(c.withControls);
        expectAnswer(ask(c.arguments), 1, std::nullopt, "", c.errors, joined(c.arguments));
        stop();
    }
}

// libdbus aborts the process when asked to call a name that cannot be one.
TEST_F(ControlClient, ABundleWithoutAnIdentifierFailsInOneLine) {
    const ProgramIdentity unnamed{"Brimlow", "2.0", ""};
    const CommandLineAnswer answer = answerArguments({"toggle"}, unnamed, clock_);
    expectAnswer(answer, 1, std::nullopt, "",
                 "brimlow: Brimlow did not take the request: '' is not a bus name\n", "toggle");
}

TEST_F(ControlClient, WithoutASessionBusNothingStartsAndOneLineSaysSo) {
    ScopedEnvironment noAddress("DBUS_SESSION_BUS_ADDRESS", nullptr);
    ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", nullptr);
    for (const Arguments& arguments : {Arguments{"pause", "1h"}, Arguments{"status", "--json"}}) {
        expectAnswer(ask(arguments), 1, std::nullopt, "",
                     "brimlow: cannot reach the session bus: DBUS_SESSION_BUS_ADDRESS is not set "
                     "and $XDG_RUNTIME_DIR has no bus\n",
                     joined(arguments));
    }
}

} // namespace
} // namespace brimlow::testing

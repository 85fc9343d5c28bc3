#include "TestSupport.h"
#include "platform/linux/qt/DBusRemoteControl.h"
#include "platform/linux/qt/QtApplication.h"
#include "platform/linux/qt/QtMainLoop.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace brimlow::testing {
namespace {

// Each value with its type, as the bus carried it: "qlonglong 42".
std::map<std::string, std::string> typed(const QVariantMap& values) {
    std::map<std::string, std::string> described;
    for (auto value = values.cbegin(); value != values.cend(); ++value) {
        described[value.key().toStdString()] = std::string(value.value().metaType().name()) + " " +
                                               value.value().toString().toStdString();
    }
    return described;
}

} // namespace

// Hears the control point's PropertiesChanged as a watcher of the session would, and the test's
// own marks, which say that everything sent before them has arrived.
class PropertiesWatcher final : public QObject {
    Q_OBJECT
public:
    std::vector<std::map<std::string, std::string>> changes;
    int marks = 0;

public slots:
    void changed(const QString& interface, const QVariantMap& changed,
                 const QStringList& invalidated) {
        EXPECT_EQ(interface, "com.pellvane.Brimlow2.Control");
        EXPECT_TRUE(invalidated.isEmpty());
        changes.push_back(typed(changed));
    }
    void marked() { ++marks; }
};

namespace {

using namespace platform::linuxdesktop;
using platform::ControlRequest;
using platform::ControlStatus;

const QString freedesktopApplication = "org.freedesktop.Application";
const QString invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
const std::string mechanism = "idle time and pointer moves from the X server";

std::string describe(const ControlRequest& request) {
    using Kind = ControlRequest::Kind;
    const std::map<Kind, std::string> names = {{Kind::pause, "pause"},
                                               {Kind::pauseUntilTomorrow, "pause-until-tomorrow"},
                                               {Kind::resume, "resume"},
                                               {Kind::toggle, "toggle"},
                                               {Kind::showPreferences, "preferences"}};
    std::string described = names.at(request.kind);
    if (request.seconds) {
        described += " " + std::to_string(*request.seconds);
    }
    return described;
}

// Another program of the session.
QDBusConnection otherProgram() {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, "other-program");
}

QDBusMessage callToControl(const QString& interface, const QString& method,
                           const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(),
                                                       applicationPath, interface, method);
    call.setArguments(arguments);
    return call;
}

QDBusMessage activateAction(const QString& action, const QVariantList& parameter,
                            const QVariantMap& platformData = {}) {
    return callToControl(freedesktopApplication, "ActivateAction",
                         {action, QVariant(parameter), platformData});
}

// The control point on an object of the test's, at the path the running copy serves, with the
// requests it hands on, the window activations it asks for and a status the test sets.
class RemoteControl : public ::testing::Test {
protected:
    void SetUp() override {
        usePrivateSessionBus();
        ensureQtApplication();
    }

    void start(std::optional<ControlRequest> startedWith = std::nullopt) {
        loop = std::make_unique<QtMainLoop>();
        exported = std::make_unique<QObject>();
        control = std::make_unique<DBusRemoteControl>(
            *loop, *exported, startedWith, mechanism,
            [this](const std::string& token) { tokens.push_back(token); }, [this] { ++reopens; });
        ASSERT_TRUE(QDBusConnection::sessionBus().registerObject(applicationPath, exported.get(),
                                                                 QDBusConnection::ExportAdaptors));
    }

    void serve() {
        control->serve(
            [this](const ControlRequest& request) { handled.push_back(describe(request)); },
            [this] { return status; });
    }

    // Asks as another program would, while the program's loop runs.
    static QDBusMessage answer(const QDBusMessage& call) {
        QDBusPendingCall pending = otherProgram().asyncCall(call);
        EXPECT_TRUE(runEventsUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }

    // Everything queued so far has run.
    void drain() {
        bool drained = false;
        loop->async([&] { drained = true; });
        EXPECT_TRUE(runEventsUntil([&] { return drained; }));
    }

    // The answer, once what the request queued has run.
    QDBusMessage ask(const QDBusMessage& call) {
        QDBusMessage answered = answer(call);
        drain();
        return answered;
    }

    // Destroyed in the reverse order: the control point takes the object off the bus before the
    // object goes.
    std::unique_ptr<QtMainLoop> loop;
    std::unique_ptr<QObject> exported;
    std::unique_ptr<DBusRemoteControl> control;
    std::vector<std::string> handled;
    std::vector<std::string> tokens;
    int reopens = 0;
    ControlStatus status{.state = "active",
                         .until = 0,
                         .description = "active",
                         .count = 41,
                         .threshold = 240,
                         .locked = false,
                         .mayMovePointer = true,
                         .idleSeconds = 12.5};
};

struct ActionCase {
    QString action;
    QVariantList parameter;
    // Empty: refused with InvalidArgs.
    std::string handled;
};

TEST_F(RemoteControl, EachActionIsItsRequestAndAnythingElseIsRefusedWithNothingDone) {
    start();
    serve();
    const ActionCase cases[] = {
        {"toggle", {}, "toggle"},
        {"resume", {}, "resume"},
        {"pause-until-tomorrow", {}, "pause-until-tomorrow"},
        {"preferences", {}, "preferences"},
        {"pause", {}, "pause"},
        // gapplication's "3600" is an int32; other callers send what their language has.
        {"pause", {3600}, "pause 3600"},
        {"pause", {3600u}, "pause 3600"},
        {"pause", {qlonglong(604800)}, "pause 604800"},
        {"pause", {QVariant::fromValue<uchar>(1)}, "pause 1"},
        {"pause", {QVariant::fromValue<short>(90)}, "pause 90"},
        {"pause", {0}, ""},
        {"pause", {-5}, ""},
        {"pause", {604801}, ""},
        // 2^32 + 60, which 32 bits would take for a minute; the largest unsigned, which signed
        // 64 bits would take for -1.
        {"pause", {qlonglong(4'294'967'356)}, ""},
        {"pause", {~qulonglong(0)}, ""},
        {"pause", {"3600"}, ""},
        {"pause", {3600.0}, ""},
        {"pause", {true}, ""},
        {"pause", {60, 60}, ""},
        {"toggle", {1}, ""},
        {"preferences", {"general"}, ""},
        {"Toggle", {}, ""},
        {"quit", {}, ""},
    };
    for (const ActionCase& c : cases) {
        std::string where = c.action.toStdString();
        for (const QVariant& value : c.parameter) {
            where +=
                std::string(" ") + value.metaType().name() + " " + value.toString().toStdString();
        }
        handled.clear();
        QDBusMessage answer = ask(activateAction(c.action, c.parameter));
        if (c.handled.empty()) {
            EXPECT_EQ(answer.errorName(), invalidArgs) << where;
            EXPECT_FALSE(answer.errorMessage().isEmpty()) << where;
            EXPECT_TRUE(handled.empty()) << where << ": " << ::testing::PrintToString(handled);
        } else {
            EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage)
                << where << ": " << answer.errorMessage().toStdString();
            EXPECT_EQ(handled, std::vector<std::string>{c.handled}) << where;
        }
    }
    // None of them shows the window.
    EXPECT_EQ(reopens, 0);
}

TEST_F(RemoteControl, TheStartedWithRequestComesFirstThenThoseBeforeServingInTheirOrder) {
    start(ControlRequest{ControlRequest::Kind::pause, 60});
    for (const char* action : {"toggle", "resume", "preferences"}) {
        EXPECT_EQ(ask(activateAction(action, {})).type(), QDBusMessage::ReplyMessage);
    }
    EXPECT_TRUE(handled.empty());
    serve();
    EXPECT_EQ(handled, (std::vector<std::string>{"pause 60", "toggle", "resume", "preferences"}));
    ask(activateAction("pause-until-tomorrow", {}));
    EXPECT_EQ(handled.back(), "pause-until-tomorrow");
    EXPECT_EQ(handled.size(), 5u);
}

// As any work of the program's, a request waits for a modal alert to close.
TEST_F(RemoteControl, ARequestDuringAModalAlertWaitsUntilItCloses) {
    start();
    serve();
    {
        QtMainLoop::Modal alert(*loop);
        EXPECT_EQ(answer(activateAction("toggle", {})).type(), QDBusMessage::ReplyMessage);
        runEventsFor(std::chrono::milliseconds(50));
        EXPECT_TRUE(handled.empty());
    }
    drain();
    EXPECT_EQ(handled, std::vector<std::string>{"toggle"});
}

struct ActivationCase {
    const char* what;
    QDBusMessage call;
    // The activation tokens the window is to use, as asked for in turn.
    std::vector<std::string> tokens;
    int reopens;
};

TEST_F(RemoteControl, ActivateAndOpenShowTheWindowWithTheTokenTheDesktopGave) {
    start();
    serve();
    const QVariantMap wayland = {{"activation-token", "wayland-token"}};
    const QVariantMap x11 = {{"desktop-startup-id", "x11-startup-id"}};
    const QVariantMap both = {{"activation-token", "wayland-token"},
                              {"desktop-startup-id", "x11-startup-id"}};
    const ActivationCase cases[] = {
        {"Activate without a token",
         callToControl(freedesktopApplication, "Activate", {QVariantMap()}),
         {""},
         1},
        {"Activate on Wayland",
         callToControl(freedesktopApplication, "Activate", {wayland}),
         {"wayland-token"},
         1},
        {"Activate on X11",
         callToControl(freedesktopApplication, "Activate", {x11}),
         {"x11-startup-id"},
         1},
        {"Activate with both",
         callToControl(freedesktopApplication, "Activate", {both}),
         {"wayland-token"},
         1},
        {"a token that is no string",
         callToControl(freedesktopApplication, "Activate", {QVariantMap{{"activation-token", 7}}}),
         {""},
         1},
        {"Open, with no documents to open",
         callToControl(freedesktopApplication, "Open",
                       {QStringList{"file:///tmp/notes.txt"}, wayland}),
         {"wayland-token"},
         1},
        {"the preferences action",
         activateAction("preferences", {}, wayland),
         {"wayland-token"},
         0},
        {"an action that shows no window", activateAction("toggle", {}, wayland), {}, 0},
    };
    for (const ActivationCase& c : cases) {
        tokens.clear();
        reopens = 0;
        QDBusMessage answer = ask(c.call);
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage)
            << c.what << ": " << answer.errorMessage().toStdString();
        EXPECT_EQ(tokens, c.tokens) << c.what;
        EXPECT_EQ(reopens, c.reopens) << c.what;
    }
}

// Each property as its type and its EmitsChangedSignal; the methods as their arguments' types.
struct Introspected {
    std::map<std::string, std::pair<std::string, std::string>> properties;
    std::map<std::string, std::vector<std::string>> methods;
};

Introspected introspect(const QDBusMessage& answer, const QString& interface) {
    Introspected found;
    QXmlStreamReader xml(answer.arguments().value(0).toString());
    bool inside = false;
    std::string member;
    while (!xml.atEnd()) {
        xml.readNext();
        const QXmlStreamAttributes attributes = xml.attributes();
        auto attribute = [&](const char* name) {
            return attributes.value(QLatin1StringView(name)).toString().toStdString();
        };
        if (xml.isStartElement() && xml.name() == u"interface") {
            inside = attributes.value(QLatin1StringView("name")) == interface;
        } else if (!inside || !xml.isStartElement()) {
            continue;
        } else if (xml.name() == u"property") {
            member = attribute("name");
            found.properties[member] = std::pair(attribute("type"), std::string());
        } else if (xml.name() == u"annotation" &&
                   attribute("name") == "org.freedesktop.DBus.Property.EmitsChangedSignal") {
            found.properties[member].second = attribute("value");
        } else if (xml.name() == u"method") {
            member = attribute("name");
            found.methods[member] = {};
        } else if (xml.name() == u"arg") {
            found.methods[member].push_back(attribute("type"));
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return found;
}

TEST_F(RemoteControl, IntrospectionShowsTheInterfacesAsTheyAreCalled) {
    start();
    QDBusMessage answer =
        ask(callToControl("org.freedesktop.DBus.Introspectable", "Introspect", {}));
    EXPECT_EQ(introspect(answer, "com.pellvane.Brimlow2.Control").properties,
              (std::map<std::string, std::pair<std::string, std::string>>{
                  {"State", {"s", ""}},
                  {"Until", {"x", ""}},
                  {"Description", {"s", ""}},
                  {"Count", {"x", ""}},
                  {"Threshold", {"i", ""}},
                  {"Locked", {"b", ""}},
                  {"MayMovePointer", {"b", ""}},
                  {"Mechanism", {"s", "const"}},
                  {"IdleSeconds", {"d", "false"}},
              }));
    // A slot Qt cannot marshal would silently be missing.
    EXPECT_EQ(introspect(answer, freedesktopApplication).methods,
              (std::map<std::string, std::vector<std::string>>{
                  {"Activate", {"a{sv}"}},
                  {"Open", {"as", "a{sv}"}},
                  {"ActivateAction", {"s", "av", "a{sv}"}}}));
}

TEST_F(RemoteControl, PropertiesAreTheStatusAtTheMomentTheyAreAsked) {
    start();
    serve();
    auto getAll = [&] {
        QDBusMessage answer = ask(callToControl("org.freedesktop.DBus.Properties", "GetAll",
                                                {"com.pellvane.Brimlow2.Control"}));
        EXPECT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
        return typed(qdbus_cast<QVariantMap>(answer.arguments().value(0)));
    };
    auto expected = [&] {
        return typed({{"State", QString::fromStdString(status.state)},
                      {"Until", qlonglong(status.until)},
                      {"Description", QString::fromStdString(status.description)},
                      {"Count", qlonglong(status.count)},
                      {"Threshold", status.threshold},
                      {"Locked", status.locked},
                      {"MayMovePointer", status.mayMovePointer},
                      {"Mechanism", QString::fromStdString(mechanism)},
                      {"IdleSeconds", status.idleSeconds}});
    };
    EXPECT_EQ(getAll(), expected());
    status = {.state = "paused",
              .until = 1'700'003'600,
              .description = "paused until 15:00",
              .count = 42,
              .threshold = 300,
              .locked = true,
              .mayMovePointer = false,
              .idleSeconds = 0.25};
    EXPECT_EQ(getAll(), expected());
    QDBusMessage idle = ask(callToControl("org.freedesktop.DBus.Properties", "Get",
                                          {"com.pellvane.Brimlow2.Control", "IdleSeconds"}));
    EXPECT_EQ(idle.arguments().value(0).value<QDBusVariant>().variant(), QVariant(0.25));
}

struct StatusStep {
    const char* what;
    std::function<void(ControlStatus&)> change;
    // Empty: no announcement.
    QVariantMap announced;
};

TEST_F(RemoteControl, WatchersHearOnceOfEachChangeOfWatchedValuesAndOfNothingElse) {
    start();
    serve();
    PropertiesWatcher watcher;
    QDBusConnection watcherBus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, "watcher");
    const QString program = QDBusConnection::sessionBus().baseService();
    ASSERT_TRUE(watcherBus.connect(program, applicationPath, "org.freedesktop.DBus.Properties",
                                   "PropertiesChanged", &watcher,
                                   SLOT(changed(QString, QVariantMap, QStringList))));
    ASSERT_TRUE(watcherBus.connect(program, "/com/example/Marks", "com.example.Marks", "Mark",
                                   &watcher, SLOT(marked())));
    // A round trip: the bus has taken the watcher's match rules before the program sends.
    watcherBus.call(QDBusMessage::createMethodCall("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetId"));

    const StatusStep steps[] = {
        {"nothing changed", [](ControlStatus&) {}, {}},
        {"only the idle time", [](ControlStatus& s) { s.idleSeconds += 30; }, {}},
        {"a pause",
         [](ControlStatus& s) {
             s.state = "paused";
             s.until = 1'700'003'600;
             s.description = "paused until 15:00";
         },
         {{"State", "paused"},
          {"Until", qlonglong(1'700'003'600)},
          {"Description", "paused until 15:00"}}},
        {"the same pause again", [](ControlStatus&) {}, {}},
        {"a nudge, which resets the idle time",
         [](ControlStatus& s) {
             ++s.count;
             s.idleSeconds = 0;
         },
         {{"Count", qlonglong(42)}}},
        {"the threshold, the lock and the permission",
         [](ControlStatus& s) {
             s.threshold = 300;
             s.locked = true;
             s.mayMovePointer = false;
         },
         {{"Threshold", 300}, {"Locked", true}, {"MayMovePointer", false}}},
        {"resumed",
         [](ControlStatus& s) {
             s.state = "active";
             s.until = 0;
             s.description = "active";
         },
         {{"State", "active"}, {"Until", qlonglong(0)}, {"Description", "active"}}},
    };
    int marks = 0;
    for (const StatusStep& step : steps) {
        watcher.changes.clear();
        step.change(status);
        control->statusChanged();
        QDBusConnection::sessionBus().send(
            QDBusMessage::createSignal("/com/example/Marks", "com.example.Marks", "Mark"));
        ++marks;
        ASSERT_TRUE(runEventsUntil([&] { return watcher.marks == marks; })) << step.what;
        if (step.announced.isEmpty()) {
            EXPECT_TRUE(watcher.changes.empty()) << step.what;
        } else {
            EXPECT_EQ(watcher.changes, std::vector{typed(step.announced)}) << step.what;
        }
    }
}

struct RecordingDelegate final : platform::ApplicationDelegate {
    std::function<void()> launched;
    std::function<void()> reopened;
    void applicationDidFinishLaunching() override { launched(); }
    bool applicationShouldHandleReopen(bool) override {
        reopened();
        return true;
    }
};

// The running copy's own object: the desktop's Activate shows the window with the token it
// gave, next to the second start's Reopen, which still works.
TEST_F(RemoteControl, TheRunningCopyTakesTheDesktopsCallsBesideASecondStartsReopen) {
    const QString busName = "com.example.BrimlowControlled";
    QtMainLoop mainLoop;
    std::vector<std::string> tokensUsed;
    RecordingConsole console;
    QtApplication application(
        mainLoop, {},
        [&](QWindow&, const std::string& token) {
            tokensUsed.push_back(token);
            return true;
        },
        console, busName.toStdString());
    DBusRemoteControl served(
        mainLoop, application.applicationObject(), std::nullopt, mechanism,
        [&](const std::string& token) { application.expectActivation(token); },
        [&] { application.reopen(); });
    RecordingDelegate delegate;
    platform::MainInterface* loaded = nullptr;
    std::vector<std::string> events;
    auto call = [&](const QString& interface, const QString& method, QVariantList arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(busName, applicationPath, interface, method);
        message.setArguments(arguments);
        otherProgram().asyncCall(message);
    };
    delegate.launched = [&] {
        served.serve([&](const ControlRequest& request) { events.push_back(describe(request)); },
                     [] { return ControlStatus{}; });
        call(freedesktopApplication, "ActivateAction", {"toggle", QVariantList(), QVariantMap()});
        call(freedesktopApplication, "Activate",
             {QVariantMap{{"activation-token", "token-from-the-dock"}}});
    };
    // The second start asks once the window has been shown for the desktop: a request that
    // arrives while another waits replaces its token.
    delegate.reopened = [&] {
        events.push_back("reopen");
        loaded->window().makeKeyAndOrderFront();
        application.activateIgnoringOtherApps();
        if (events.size() == 2) {
            call(applicationInterface, "Reopen", {});
        } else {
            application.terminate();
        }
    };
    // A call that goes astray fails the test instead of leaving it waiting.
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, [&] { application.terminate(); });
    giveUp.start(5000);
    const int exitStatus =
        application.main([&](platform::MainInterface& interface) -> platform::ApplicationDelegate& {
            loaded = &interface;
            return delegate;
        });
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"toggle", "reopen", "reopen"}));
    // The plain Reopen carried no token, and the one Activate brought was used up.
    EXPECT_EQ(tokensUsed, std::vector<std::string>{"token-from-the-dock"});
    EXPECT_TRUE(console.lines().empty());
}

struct GapplicationCase {
    QStringList arguments;
    // Empty: refused.
    std::string handled;
};

TEST_F(RemoteControl, GapplicationReachesTheProgramByItsBundleIdentifier) {
    const QString gapplication = QStandardPaths::findExecutable("gapplication");
    if (gapplication.isEmpty()) {
        GTEST_SKIP() << "gapplication (libglib2.0-bin) is not installed";
    }
    start();
    serve();
    const QString busName = "com.pellvane.Brimlow2";
    ASSERT_TRUE(QDBusConnection::sessionBus().registerService(busName));
    const GapplicationCase cases[] = {
        {{"toggle"}, "toggle"}, {{"pause", "3600"}, "pause 3600"},
        {{"pause"}, "pause"},   {{"pause", "0"}, ""},
        {{"unknown"}, ""},
    };
    for (const GapplicationCase& c : cases) {
        const std::string where = c.arguments.join(' ').toStdString();
        handled.clear();
        QProcess process;
        process.start(gapplication, QStringList{"action", busName} + c.arguments);
        ASSERT_TRUE(runEventsUntil([&] { return process.state() == QProcess::NotRunning; }))
            << where;
        drain();
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << where;
        if (c.handled.empty()) {
            EXPECT_NE(process.exitCode(), 0) << where;
            EXPECT_TRUE(handled.empty()) << where;
        } else {
            EXPECT_EQ(process.exitCode(), 0)
                << where << ": " << process.readAllStandardError().toStdString();
            EXPECT_EQ(handled, std::vector<std::string>{c.handled}) << where;
        }
    }
    QDBusConnection::sessionBus().unregisterService(busName);
}

} // namespace
} // namespace brimlow::testing

#include "RemoteControlTest.moc"

#include "DBusRemoteControl.h"

#include "QtApplication.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <algorithm>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace brimlow::platform::linuxdesktop {
namespace {

// An integer of any width D-Bus has, as a variant carries it; nothing for another type. An
// unsigned 64-bit one beyond the signed range comes out negative, and is refused as such.
std::optional<std::int64_t> integerIn(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

// The request an action names, or the reason it is refused.
std::variant<ControlRequest, QString> requestFor(const QString& name,
                                                 const QVariantList& parameter) {
    using Kind = ControlRequest::Kind;
    struct Action {
        QLatin1StringView name;
        Kind kind;
    };
    static constexpr Action actions[] = {
        {QLatin1StringView("pause"), Kind::pause},
        {QLatin1StringView("pause-until-tomorrow"), Kind::pauseUntilTomorrow},
        {QLatin1StringView("resume"), Kind::resume},
        {QLatin1StringView("toggle"), Kind::toggle},
        {QLatin1StringView("preferences"), Kind::showPreferences},
    };
    const auto action = std::find_if(std::begin(actions), std::end(actions),
                                     [&](const Action& known) { return known.name == name; });
    if (action == std::end(actions)) {
        return QStringLiteral("There is no action \"%1\": the actions are pause, "
                              "pause-until-tomorrow, resume, toggle and preferences")
            .arg(name);
    }
    if (parameter.isEmpty()) {
        return ControlRequest{.kind = action->kind, .seconds = std::nullopt};
    }
    if (action->kind != Kind::pause) {
        return QStringLiteral("The action %1 takes no parameter").arg(name);
    }
    const std::optional<std::int64_t> seconds =
        parameter.size() == 1 ? integerIn(parameter.front()) : std::nullopt;
    if (!seconds || *seconds < 1 || *seconds > ControlRequest::longestPauseSeconds) {
        return QStringLiteral("The action pause takes one integer, its length in seconds from 1 "
                              "to %1 (a week), or nothing to pause until resumed")
            .arg(ControlRequest::longestPauseSeconds);
    }
    return ControlRequest{.kind = Kind::pause, .seconds = seconds};
}

// What the desktop gave a request to raise a window with: Wayland's activation token, else X11's
// startup notification id; empty where it gave neither.
std::string activationTokenIn(const QVariantMap& platformData) {
    for (const char* key : {"activation-token", "desktop-startup-id"}) {
        const QVariant token = platformData.value(QLatin1StringView(key));
        if (token.typeId() == QMetaType::QString && !token.toString().isEmpty()) {
            return token.toString().toStdString();
        }
    }
    return {};
}

// The properties whose changes are announced, as the bus carries them. Mechanism never changes,
// and IdleSeconds changes all the time: watchers ask for it.
QVariantMap watchedValues(const ControlStatus& status) {
    return {
        {QStringLiteral("State"), QString::fromStdString(status.state)},
        {QStringLiteral("Until"), qlonglong(status.until)},
        {QStringLiteral("Description"), QString::fromStdString(status.description)},
        {QStringLiteral("Count"), qlonglong(status.count)},
        {QStringLiteral("Threshold"), status.threshold},
        {QStringLiteral("Locked"), status.locked},
        {QStringLiteral("MayMovePointer"), status.mayMovePointer},
    };
}

} // namespace

class DBusRemoteControl::Impl {
public:
    Impl(MainQueue& mainQueue, std::optional<ControlRequest> startedWith, std::string how,
         ExpectActivation expect, Reopen reopenWindow)
        : queue(mainQueue), mechanism(std::move(how)), expectActivation(std::move(expect)),
          reopen(std::move(reopenWindow)) {
        if (startedWith) {
            pending.push_back(*startedWith);
        }
    }

    // A request from the bus arrives while anything may run, a modal alert among them: it waits
    // its turn in the main queue.
    void request(const ControlRequest& request) {
        queue.async([this, request] {
            if (handle) {
                handle(request);
            } else {
                pending.push_back(request);
            }
        });
    }

    // Before the program serves it has no status to tell: empty values.
    ControlStatus status() const { return read ? read() : ControlStatus{}; }

    MainQueue& queue;
    const std::string mechanism;
    ExpectActivation expectActivation;
    Reopen reopen;
    // Until the program serves: the request it was started with, then those from the bus.
    std::vector<ControlRequest> pending;
    Handler handle;
    StatusReader read;
    // The watched values as watchers last heard them.
    QVariantMap announced;
};

// org.freedesktop.Application, as freedesktop.org's desktop entries define it for D-Bus
// activation. Each call is answered at once: what it asks for is queued.
class ApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    ApplicationAdaptor(QObject& exported, DBusRemoteControl::Impl& control)
        : QDBusAbstractAdaptor(&exported), control_(control) {}

public slots:
    void Activate(const QVariantMap& platformData);
    // Brimlow has no documents: opening any shows the window, as Activate does.
    void Open(const QStringList& uris, const QVariantMap& platformData);
    // A refused action is answered with InvalidArgs and its reason, and does nothing.
    void ActivateAction(const QString& action, const QVariantList& parameter,
                        const QVariantMap& platformData, const QDBusMessage& message);

private:
    DBusRemoteControl::Impl& control_;
};

void ApplicationAdaptor::Activate(const QVariantMap& platformData) {
    control_.expectActivation(activationTokenIn(platformData));
    control_.reopen();
}

void ApplicationAdaptor::Open(const QStringList&, const QVariantMap& platformData) {
    Activate(platformData);
}

void ApplicationAdaptor::ActivateAction(const QString& action, const QVariantList& parameter,
                                        const QVariantMap& platformData,
                                        const QDBusMessage& message) {
    auto request = requestFor(action, parameter);
    if (const QString* refusal = std::get_if<QString>(&request)) {
        message.setDelayedReply(true);
        QDBusConnection::sessionBus().send(
            message.createErrorReply(QDBusError::InvalidArgs, *refusal));
        return;
    }
    const ControlRequest& accepted = std::get<ControlRequest>(request);
    // The preferences window takes the focus the desktop granted the request.
    if (accepted.kind == ControlRequest::Kind::showPreferences) {
        control_.expectActivation(activationTokenIn(platformData));
    }
    control_.request(accepted);
}

// The status, read at the moment it is asked for. The introspection is written out for the
// annotations, which tell watchers not to wait for IdleSeconds' changes and not to ask for
// Mechanism twice.
class ControlAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.pellvane.Brimlow2.Control")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"com.pellvane.Brimlow2.Control\">\n"
                "    <property name=\"State\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Until\" type=\"x\" access=\"read\"/>\n"
                "    <property name=\"Description\" type=\"s\" access=\"read\"/>\n"
                "    <property name=\"Count\" type=\"x\" access=\"read\"/>\n"
                "    <property name=\"Threshold\" type=\"i\" access=\"read\"/>\n"
                "    <property name=\"Locked\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"MayMovePointer\" type=\"b\" access=\"read\"/>\n"
                "    <property name=\"Mechanism\" type=\"s\" access=\"read\">\n"
                "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"const\"/>\n"
                "    </property>\n"
                "    <property name=\"IdleSeconds\" type=\"d\" access=\"read\">\n"
                "      <annotation name=\"org.freedesktop.DBus.Property.EmitsChangedSignal\" "
                "value=\"false\"/>\n"
                "    </property>\n"
                "  </interface>\n")
    Q_PROPERTY(QString State READ state)
    Q_PROPERTY(qlonglong Until READ until)
    Q_PROPERTY(QString Description READ description)
    Q_PROPERTY(qlonglong Count READ count)
    Q_PROPERTY(int Threshold READ threshold)
    Q_PROPERTY(bool Locked READ locked)
    Q_PROPERTY(bool MayMovePointer READ mayMovePointer)
    Q_PROPERTY(QString Mechanism READ mechanism CONSTANT)
    Q_PROPERTY(double IdleSeconds READ idleSeconds)
public:
    ControlAdaptor(QObject& exported, const DBusRemoteControl::Impl& control)
        : QDBusAbstractAdaptor(&exported), control_(control) {}

    QString state() const { return QString::fromStdString(control_.status().state); }
    qlonglong until() const { return control_.status().until; }
    QString description() const { return QString::fromStdString(control_.status().description); }
    qlonglong count() const { return control_.status().count; }
    int threshold() const { return control_.status().threshold; }
    bool locked() const { return control_.status().locked; }
    bool mayMovePointer() const { return control_.status().mayMovePointer; }
    QString mechanism() const { return QString::fromStdString(control_.mechanism); }
    double idleSeconds() const { return control_.status().idleSeconds; }

private:
    const DBusRemoteControl::Impl& control_;
};

DBusRemoteControl::DBusRemoteControl(MainQueue& queue, QObject& exported,
                                     std::optional<ControlRequest> startedWith,
                                     std::string mechanism, ExpectActivation expectActivation,
                                     Reopen reopen)
    : impl_(std::make_unique<Impl>(queue, std::move(startedWith), std::move(mechanism),
                                   std::move(expectActivation), std::move(reopen))) {
    // Owned by `exported`, as Qt has it.
    new ApplicationAdaptor(exported, *impl_);
    new ControlAdaptor(exported, *impl_);
}

DBusRemoteControl::~DBusRemoteControl() {
    QDBusConnection::sessionBus().unregisterObject(applicationPath);
}

void DBusRemoteControl::serve(Handler handle, StatusReader read) {
    impl_->handle = std::move(handle);
    impl_->read = std::move(read);
    // What the requests change is announced.
    impl_->announced = watchedValues(impl_->read());
    for (const ControlRequest& request : std::exchange(impl_->pending, {})) {
        impl_->handle(request);
    }
}

void DBusRemoteControl::statusChanged() {
    if (!impl_->read) {
        return;
    }
    const QVariantMap now = watchedValues(impl_->read());
    QVariantMap changed;
    for (auto value = now.cbegin(); value != now.cend(); ++value) {
        if (impl_->announced.value(value.key()) != value.value()) {
            changed.insert(value.key(), value.value());
        }
    }
    if (changed.isEmpty()) {
        return;
    }
    impl_->announced = now;
    QDBusMessage signal = QDBusMessage::createSignal(
        applicationPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << QString::fromLatin1(controlInterface) << changed << QStringList();
    QDBusConnection::sessionBus().send(signal);
}

} // namespace brimlow::platform::linuxdesktop

#include "DBusRemoteControl.moc"

#include "PortalGlobalShortcut.h"

#include "DBusReplies.h"
#include "Portal.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QList>
#include <QPair>
#include <optional>
#include <utility>

namespace brimlow::platform::linuxdesktop {
namespace {

using namespace portal;

const QString globalShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
// KDE keeps the shortcut, and the keys the user gave it, under a name that ends with this token.
const QString sessionToken = QStringLiteral("Brimlow");
const QString shortcutId = QStringLiteral("toggle");

// What the portal's shortcut lists hold: an id and its properties.
using Shortcut = QPair<QString, QVariantMap>;
using Shortcuts = QList<Shortcut>;

Shortcuts toggleShortcut() {
    // Keys as the portal names them: modifiers, then xkb's keysym in lower case.
    return {{shortcutId,
             {{QStringLiteral("description"), QStringLiteral("Pause or resume Brimlow")},
              {QStringLiteral("preferred_trigger"), QStringLiteral("CTRL+ALT+b")}}}};
}

// The properties of the shortcut among the shortcuts of a portal's answer; nothing if it is not
// there.
std::optional<QVariantMap> toggleIn(const QVariantMap& results) {
    for (const auto& [id, properties] :
         qdbus_cast<Shortcuts>(results.value(QStringLiteral("shortcuts")))) {
        if (id == shortcutId) {
            return properties;
        }
    }
    return std::nullopt;
}

// A connection of the shortcut's own: the portal learns the application id from a connection's
// first call, and ends its sessions when the connection goes.
QDBusConnection openConnection() {
    static unsigned opened = 0;
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                         QStringLiteral("brimlow-shortcut-%1").arg(++opened));
}

} // namespace

PortalGlobalShortcut::PortalGlobalShortcut(std::string identifier, Console& console)
    : identifier_(std::move(identifier)), console_(console), bus_(openConnection()),
      portalWatcher_(service, bus_, QDBusServiceWatcher::WatchForUnregistration) {
    // The list's elements too: Qt writes an array's signature from its element's.
    qDBusRegisterMetaType<Shortcut>();
    qDBusRegisterMetaType<Shortcuts>();
    // Qt finds a slot's parameter types by name, and knows an object path's name only once the
    // type is registered: until then connecting activated() fails.
    qRegisterMetaType<QDBusObjectPath>();
    connect(&portalWatcher_, &QDBusServiceWatcher::serviceUnregistered, this,
            &PortalGlobalShortcut::sessionEnded);
}

PortalGlobalShortcut::~PortalGlobalShortcut() {
    QDBusConnection::disconnectFromBus(bus_.name());
}

void PortalGlobalShortcut::bind(std::function<void()> pressed) {
    pressed_ = std::move(pressed);
    if (started_) {
        return;
    }
    started_ = true;
    if (!bus_.connect(service, desktopPath, globalShortcuts, QStringLiteral("Activated"), this,
                      SLOT(activated(QDBusObjectPath, QString)))) {
        console_.printLine("Could not listen for the shortcut portal's presses on the session bus");
        conclude(Outcome::notRegistered);
        return;
    }
    // Without the registry (before xdg-desktop-portal 1.20), or when it refuses the id (1.22, for
    // a program whose desktop entry is not installed), the portal names the program itself: the
    // shortcut works all the same, kept by the desktop under another name.
    QDBusMessage registration = QDBusMessage::createMethodCall(service, desktopPath, hostRegistry,
                                                               QStringLiteral("Register"));
    registration << QString::fromStdString(identifier_) << QVariantMap();
    whenAnswered(this, bus_, registration, [this](const QDBusMessage&) { askForTheInterface(); });
}

void PortalGlobalShortcut::observe(std::function<void()> changed) {
    observers_.push_back(std::move(changed));
}

void PortalGlobalShortcut::askForTheInterface() {
    QDBusMessage get = QDBusMessage::createMethodCall(
        service, desktopPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << globalShortcuts << QStringLiteral("version");
    whenAnswered(this, bus_, get, [this](const QDBusMessage& answer) {
        if (answer.type() == QDBusMessage::ReplyMessage) {
            createSession();
        } else {
            conclude(Outcome::noPortal);
        }
    });
}

void PortalGlobalShortcut::createSession() {
    const QVariantMap options{{QStringLiteral("session_handle_token"), sessionToken},
                              {QStringLiteral("shortcuts"), QVariant::fromValue(toggleShortcut())}};
    callWithResponse(QStringLiteral("CreateSession"), {}, options, [this](const QVariantMap& r) {
        sessionHandle_ = pathValue(r.value(QStringLiteral("session_handle")));
        if (sessionHandle_.isEmpty()) {
            conclude(Outcome::notRegistered);
            return;
        }
        bus_.connect(service, sessionHandle_, sessionInterface, QStringLiteral("Closed"), this,
                     SLOT(sessionEnded()));
        callWithResponse(QStringLiteral("ListShortcuts"),
                         {QVariant::fromValue(QDBusObjectPath(sessionHandle_))}, {},
                         [this](const QVariantMap& listed) { bindUnlessKept(listed); });
    });
}

void PortalGlobalShortcut::bindUnlessKept(const QVariantMap& listed) {
    if (toggleIn(listed)) {
        settle(listed);
        return;
    }
    callWithResponse(QStringLiteral("BindShortcuts"),
                     {QVariant::fromValue(QDBusObjectPath(sessionHandle_)),
                      QVariant::fromValue(toggleShortcut()), QString()},
                     {}, [this](const QVariantMap& bound) { settle(bound); });
}

void PortalGlobalShortcut::callWithResponse(const QString& method, QList<QVariant> arguments,
                                            QVariantMap options, Answered answered) {
    const QString token = QStringLiteral("brimlow%1").arg(++requests_);
    options[QStringLiteral("handle_token")] = token;
    requestPath_ = requestPath(bus_, token);
    pending_ = std::move(answered);
    bus_.connect(service, requestPath_, requestInterface, QStringLiteral("Response"), this,
                 SLOT(answered(uint, QVariantMap)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(service, desktopPath, globalShortcuts, method);
    arguments.append(options);
    call.setArguments(arguments);
    whenAnswered(this, bus_, call, [this, method](const QDBusMessage& reply) {
        // A refused call has no request object, and so no Response to wait for.
        if (reply.type() == QDBusMessage::ReplyMessage || outcome_ != Outcome::pending) {
            return;
        }
        bus_.disconnect(service, requestPath_, requestInterface, QStringLiteral("Response"), this,
                        SLOT(answered(uint, QVariantMap)));
        console_.printLine("The shortcut portal refused " + method.toStdString() + ": " +
                           reply.errorMessage().toStdString());
        conclude(Outcome::notRegistered);
    });
}

void PortalGlobalShortcut::answered(uint code, const QVariantMap& results) {
    bus_.disconnect(service, requestPath_, requestInterface, QStringLiteral("Response"), this,
                    SLOT(answered(uint, QVariantMap)));
    if (outcome_ != Outcome::pending) {
        return;
    }
    if (code != 0) {
        conclude(code == userCancelled ? Outcome::declined : Outcome::notRegistered);
        return;
    }
    Answered next = std::move(pending_);
    next(results);
}

void PortalGlobalShortcut::settle(const QVariantMap& results) {
    const std::optional<QVariantMap> toggle = toggleIn(results);
    if (!toggle) {
        conclude(Outcome::notRegistered);
        return;
    }
    outcome_ = Outcome::bound;
    // Hyprland's portal names no keys: its user binds them in Hyprland's own configuration.
    const std::string keys =
        toggle->value(QStringLiteral("trigger_description")).toString().toStdString();
    console_.printLine(keys.empty() ? "Global shortcut: \u201cPause or resume Brimlow\u201d, with "
                                      "the keys the desktop's shortcut settings give it"
                                    : "Global shortcut: " + keys + " pauses or resumes Brimlow");
}

void PortalGlobalShortcut::activated(const QDBusObjectPath& session, const QString& shortcut) {
    if (session.path() == sessionHandle_ && shortcut == shortcutId && pressed_) {
        pressed_();
    }
}

void PortalGlobalShortcut::sessionEnded() {
    // Before bind(), or once the portal has said no, there is nothing to lose.
    if (started_ && (outcome_ == Outcome::bound || outcome_ == Outcome::pending)) {
        conclude(Outcome::ended);
    }
}

std::string PortalGlobalShortcut::reasonFor(Outcome outcome) {
    switch (outcome) {
    case Outcome::pending:
    case Outcome::bound:
        return "";
    case Outcome::noPortal:
        return "This desktop offers no global shortcut to programs; bind the command brimlow "
               "toggle in its keyboard settings.";
    case Outcome::declined:
        return "You declined Brimlow's shortcut when the desktop asked; bind the command brimlow "
               "toggle in its keyboard settings to have one.";
    case Outcome::notRegistered:
        return "The desktop did not register Brimlow's shortcut; bind the command brimlow toggle "
               "in its keyboard settings.";
    case Outcome::ended:
        return "The desktop dropped Brimlow's shortcut; start Brimlow again, or bind the command "
               "brimlow toggle in the desktop's keyboard settings.";
    }
    return "";
}

void PortalGlobalShortcut::conclude(Outcome outcome) {
    outcome_ = outcome;
    reason_ = reasonFor(outcome);
    console_.printLine(reason_);
    for (const auto& observer : observers_) {
        observer();
    }
}

} // namespace brimlow::platform::linuxdesktop

#pragma once

#include "platform/Console.h"
#include "platform/GlobalShortcut.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <string>
#include <vector>

namespace brimlow::platform::linuxdesktop {

// The shortcut through the desktop portal's GlobalShortcuts
// (org.freedesktop.portal.GlobalShortcuts: KDE Plasma, GNOME 48 and later, Hyprland), in whatever
// session has a portal that offers it.
//
// bind() makes a session of the portal's and asks which shortcuts the desktop already keeps for
// it; only a shortcut it does not keep yet is bound, since binding is what asks the user: KDE's
// portal from Plasma 6.4 and GNOME's show a dialog, and KDE's before 6.4 open the desktop's
// shortcut settings at every bind. The shortcut is named when the session is made as well: KDE's
// portal of Plasma 5.27 registers it then, without a window, and its bind registers nothing
// (xdg-desktop-portal 1.16 passes the option on; later ones drop it, and their KDE portals keep
// the shortcut from one session to the next instead). KDE's before 6.4 keep the shortcut under the
// application id followed by the session's token, so the token is the same at every start.
//
// unavailableReason() is empty until the portal has answered and while the shortcut is bound; a
// session the portal ends, or a portal that leaves the bus, takes the shortcut along, and says
// so. Each outcome is printed as one line. Main thread only.
class PortalGlobalShortcut final : public QObject, public GlobalShortcut {
    Q_OBJECT
public:
    // `identifier`, the bundle's, is the application id the portal is told.
    PortalGlobalShortcut(std::string identifier, Console& console);
    ~PortalGlobalShortcut() override;

    void bind(std::function<void()> pressed) override;
    std::string unavailableReason() const override { return reason_; }
    void observe(std::function<void()> changed) override;

private slots:
    void answered(uint code, const QVariantMap& results);
    void activated(const QDBusObjectPath& session, const QString& shortcut);
    void sessionEnded();

private:
    enum class Outcome { pending, bound, noPortal, declined, notRegistered, ended };
    using Answered = std::function<void(const QVariantMap& results)>;

    void askForTheInterface();
    void createSession();
    void bindUnlessKept(const QVariantMap& listed);
    // Calls a GlobalShortcuts method whose answer comes later as a Response on a request object,
    // and runs `answered` with its results once the portal says it succeeded.
    void callWithResponse(const QString& method, QList<QVariant> arguments, QVariantMap options,
                          Answered answered);
    // The shortcut is bound when the portal lists it among `results`' shortcuts.
    void settle(const QVariantMap& results);
    // Takes `outcome`, one the shortcut is unavailable after, prints why, and tells the observers.
    void conclude(Outcome outcome);
    static std::string reasonFor(Outcome outcome);

    const std::string identifier_;
    Console& console_;
    QDBusConnection bus_;
    QDBusServiceWatcher portalWatcher_;
    std::function<void()> pressed_;
    std::vector<std::function<void()>> observers_;
    Outcome outcome_ = Outcome::pending;
    std::string reason_;
    bool started_ = false;
    QString sessionHandle_;
    QString requestPath_;
    Answered pending_;
    unsigned requests_ = 0;
};

} // namespace brimlow::platform::linuxdesktop

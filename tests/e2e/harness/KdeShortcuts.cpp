#include "KdeShortcuts.h"

#include "QtBus.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QStringList>

namespace brimlow::e2e {
namespace {

const QString shortcutService = QStringLiteral("org.kde.kglobalaccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");

} // namespace

std::optional<std::string> whyNoKdeShortcuts(QtBusConnection& bus) {
    const auto introspection = bus.call(QStringLiteral("org.freedesktop.portal.Desktop"),
                                        QStringLiteral("/org/freedesktop/portal/desktop"),
                                        QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                        QStringLiteral("Introspect"));
    if (!introspection.front().toString().contains(
            QStringLiteral("org.freedesktop.portal.GlobalShortcuts"))) {
        return "this xdg-desktop-portal offers no GlobalShortcuts";
    }
    const QString driver = QStringLiteral("org.freedesktop.DBus");
    const auto activatable = bus.call(driver, QStringLiteral("/org/freedesktop/DBus"), driver,
                                      QStringLiteral("ListActivatableNames"));
    if (!bus.hasOwner(shortcutService) &&
        !activatable.front().toStringList().contains(shortcutService)) {
        return "nothing serves KDE's shortcuts (org.kde.kglobalaccel) on this session's bus";
    }
    return std::nullopt;
}

bool pressKdeShortcut(QtBusConnection& bus, const QString& id) {
    const auto components =
        bus.call(shortcutService, QStringLiteral("/kglobalaccel"),
                 QStringLiteral("org.kde.KGlobalAccel"), QStringLiteral("allComponents"));
    for (const auto& component : qdbus_cast<QList<QDBusObjectPath>>(components.front())) {
        const auto names = bus.call(shortcutService, component.path(), componentInterface,
                                    QStringLiteral("shortcutNames"));
        if (names.front().toStringList().contains(id)) {
            bus.call(shortcutService, component.path(), componentInterface,
                     QStringLiteral("invokeShortcut"), {id});
            return true;
        }
    }
    return false;
}

} // namespace brimlow::e2e

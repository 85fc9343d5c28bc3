#pragma once

#include <QDBusConnection>
#include <QString>
#include <QVariant>

// What every caller of the desktop portal (org.freedesktop.portal.Desktop) shares: its names,
// and where it puts the objects its answers come on.
namespace brimlow::platform::linuxdesktop::portal {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString desktopPath = QStringLiteral("/org/freedesktop/portal/desktop");
inline const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
inline const QString hostRegistry = QStringLiteral("org.freedesktop.host.portal.Registry");
// A Response's code for a dialog the user dismissed.
constexpr unsigned userCancelled = 1;

// A handle the portal may give as a string or as an object path.
QString pathValue(const QVariant& value);

// Where the portal puts the request object for `token`, so that its Response is listened for
// before the call that creates it.
QString requestPath(const QDBusConnection& bus, const QString& token);

} // namespace brimlow::platform::linuxdesktop::portal

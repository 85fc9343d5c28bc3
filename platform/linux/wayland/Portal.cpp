#include "Portal.h"

#include <QDBusObjectPath>

namespace brimlow::platform::linuxdesktop::portal {

QString pathValue(const QVariant& value) {
    return value.canConvert<QDBusObjectPath>() ? value.value<QDBusObjectPath>().path()
                                               : value.toString();
}

QString requestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService().mid(1).replace('.', '_');
    return desktopPath + QStringLiteral("/request/") + sender + '/' + token;
}

} // namespace brimlow::platform::linuxdesktop::portal

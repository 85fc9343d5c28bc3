#pragma once

#include <QString>
#include <optional>
#include <string>

// KDE's global shortcut service (kglobalaccel), through which KDE's desktop portal registers the
// shortcuts programs ask it for, pressed by the tests as the keys bound to them would be.
namespace brimlow::e2e {

class QtBusConnection;

// Why the session on `bus` gives programs no KDE shortcut to press: its desktop portal offers no
// GlobalShortcuts, or nothing serves kglobalaccel there (Plasma 6's is KWin's own, which the
// harness starts with --no-global-shortcuts). Nothing when it does. Starts the portal.
std::optional<std::string> whyNoKdeShortcuts(QtBusConnection& bus);

// Presses the shortcut named `id` in whichever of kglobalaccel's components has one; false if
// none has.
bool pressKdeShortcut(QtBusConnection& bus, const QString& id);

} // namespace brimlow::e2e

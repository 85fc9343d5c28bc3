#pragma once

#include <optional>
#include <string>

namespace brimlow::platform::linuxdesktop {

// The session bus as the desktop announces it: DBUS_SESSION_BUS_ADDRESS, else the user bus at
// $XDG_RUNTIME_DIR/bus; nothing when neither is there. libdbus on its own would fall back to
// starting a bus through X11 autolaunch, which would outlive us and nobody else would find.
std::optional<std::string> sessionBusAddress();

} // namespace brimlow::platform::linuxdesktop

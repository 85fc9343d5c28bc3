#include "SessionBusAddress.h"

#include <cstdlib>
#include <sys/stat.h>

namespace brimlow::platform::linuxdesktop {

std::optional<std::string> sessionBusAddress() {
    const char* announced = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (announced != nullptr && *announced != '\0') {
        return announced;
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime != '/') {
        return std::nullopt;
    }
    std::string socket = std::string(runtime) + "/bus";
    struct stat status {};
    if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return std::nullopt;
    }
    return "unix:path=" + socket;
}

} // namespace brimlow::platform::linuxdesktop

#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace brimlow::platform {

// A request that reached the running program from outside it: its command line, the desktop's
// application actions, a global shortcut, a script on the session bus.
struct ControlRequest {
    // A week: a longer pause is a mistake (a length in milliseconds, say) rather than a wish;
    // a longer break is a pause until resumed.
    static constexpr std::int64_t longestPauseSeconds = 7 * 24 * 3600;

    enum class Kind { pause, pauseUntilTomorrow, resume, toggle, showPreferences };
    Kind kind = Kind::toggle;
    // For a pause: its length; none is until resumed.
    std::optional<std::int64_t> seconds;

    bool operator==(const ControlRequest&) const = default;
};

// What the running program tells those who ask or watch.
struct ControlStatus {
    // "active", "kept-active", "paused", "outside-work-hours" or "on-battery".
    std::string state;
    // When the state is due to change, in seconds since the epoch; 0 where no end is known.
    std::int64_t until = 0;
    // The state in words, as the tooltip says it ("paused until 14:30").
    std::string description;
    std::int64_t count = 0;
    int threshold = 0;
    bool locked = false;
    bool mayMovePointer = false;
    // Not watched: it changes all the time.
    double idleSeconds = 0;

    bool operator==(const ControlStatus&) const = default;
};

// The running program's control point on the desktop. Main thread only.
class RemoteControl {
public:
    using Handler = std::function<void(const ControlRequest&)>;
    using StatusReader = std::function<ControlStatus()>;

    virtual ~RemoteControl() = default;
    // From now on each request goes to `handle` on the main thread, starting with the one the
    // program was started with, if any; `read` answers what is asked of the program.
    virtual void serve(Handler handle, StatusReader read) = 0;
    // The status may have changed: watchers are told of each watched value that did, and of
    // nothing else.
    virtual void statusChanged() = 0;
};

} // namespace brimlow::platform

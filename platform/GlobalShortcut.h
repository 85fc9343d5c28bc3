#pragma once

#include <functional>
#include <string>

namespace brimlow::platform {

// One key combination, registered with the desktop, that reaches the program from anywhere: it
// pauses or resumes it. The desktop suggests or lets the user choose the keys and remembers them.
// Main thread only.
class GlobalShortcut {
public:
    virtual ~GlobalShortcut() = default;
    // Registers the shortcut; `pressed` runs on the main thread each time the user presses it.
    virtual void bind(std::function<void()> pressed) = 0;
    // One sentence on why the desktop offers no shortcut here, empty while it does (or may
    // still: an answer that is yet to come is no reason).
    virtual std::string unavailableReason() const = 0;
    // `changed` runs on the main thread after every change of unavailableReason().
    virtual void observe(std::function<void()> changed) = 0;
};

} // namespace brimlow::platform

#pragma once

#include <functional>
#include <string>

namespace brimlow::platform {

// Whether the machine is running on its battery, as the system's power service tells. The answer
// is kept current by the service's change signals, so asking costs nothing. Main thread only.
class PowerSource {
public:
    virtual ~PowerSource() = default;
    // False where no power service answers or the machine has no battery.
    virtual bool onBattery() const = 0;
    // One sentence on why onBattery() cannot become true here ("This computer has no battery."),
    // empty while it can. May change as the power service comes and goes.
    virtual std::string unavailableReason() const = 0;
    // `changed` runs on the main thread after every change of onBattery() or
    // unavailableReason(), for the life of the program.
    virtual void observe(std::function<void()> changed) = 0;
};

} // namespace brimlow::platform

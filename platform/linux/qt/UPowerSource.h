#pragma once

#include "platform/PowerSource.h"

#include <functional>
#include <memory>
#include <string>

namespace brimlow::platform::linuxdesktop {

// UPower's OnBattery (org.freedesktop.UPower on the system bus), read at start and then followed
// through its PropertiesChanged signal; a UPower that starts later is asked as it appears, and
// one that quits leaves the machine taken as on mains power. A machine whose UPower reports no
// battery (its display device absent or not a battery) is never on battery. Nothing is polled.
// Main thread only.
class UPowerSource final : public PowerSource {
public:
    UPowerSource();
    ~UPowerSource() override;
    UPowerSource(const UPowerSource&) = delete;
    UPowerSource& operator=(const UPowerSource&) = delete;

    bool onBattery() const override;
    std::string unavailableReason() const override;
    void observe(std::function<void()> changed) override;
    // Where the power state comes from, for the start-up line.
    std::string description() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace brimlow::platform::linuxdesktop

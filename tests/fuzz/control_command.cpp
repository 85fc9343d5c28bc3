// The command line's arguments: any bytes, split at NUL bytes, are read without harm; a pause
// they ask for lasts longer than nothing and at most a week, and a mistake is named in one line
// that cannot steer the terminal.
#include "platform/linux/base/ControlCommand.h"
#include "platform/linux/base/SystemWallClock.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace brimlow::platform;

// Stopped at one moment, so that a finding replays, in a zone whose days are not all 24 hours:
// the evening before Berlin springs forward.
class StoppedClock final : public WallClock {
public:
    std::int64_t now() override { return 1806184800; }
    LocalTime localTime(std::int64_t instant) override { return system_.localTime(instant); }
    std::int64_t instantOf(int year, int month, int day, int minuteOfDay) override {
        return system_.instantOf(year, month, day, minuteOfDay);
    }

private:
    linuxdesktop::SystemWallClock system_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "Europe/Berlin", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> arguments;
    for (std::size_t at = 0; at <= input.size();) {
        const std::size_t end = std::min(input.find('\0', at), input.size());
        arguments.emplace_back(input.data() + at, end - at);
        at = end + 1;
    }
    StoppedClock clock;
    const linuxdesktop::Command command = linuxdesktop::parseCommand(arguments, clock);
    if (const auto* request = std::get_if<ControlRequest>(&command);
        request != nullptr && request->seconds &&
        (*request->seconds <= 0 || *request->seconds > ControlRequest::longestPauseSeconds)) {
        std::abort();
    }
    if (const auto* mistake = std::get_if<linuxdesktop::UsageError>(&command);
        mistake != nullptr &&
        (mistake->problem.empty() ||
         std::any_of(mistake->problem.begin(), mistake->problem.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))) {
        std::abort();
    }
    return 0;
}

#pragma once

#include "platform/RemoteControl.h"
#include "platform/WallClock.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brimlow::platform::linuxdesktop {

// What the command line asks for.
struct RunTheProgram {
    bool operator==(const RunTheProgram&) const = default;
};
struct ShowHelp {
    bool operator==(const ShowHelp&) const = default;
};
struct ShowVersion {
    bool operator==(const ShowVersion&) const = default;
};
struct ShowStatus {
    bool json = false;
    bool operator==(const ShowStatus&) const = default;
};
// A mistake on the command line: what was wrong, in one line without the program's name (the
// arguments it quotes are shown without their control characters).
struct UsageError {
    std::string problem;
    bool operator==(const UsageError&) const = default;
};
using Command =
    std::variant<RunTheProgram, ShowHelp, ShowVersion, ControlRequest, ShowStatus, UsageError>;

// The arguments after the program's name. No arguments run the program; `--help`, `--version`;
// `pause` (until resumed), `pause LENGTH` (such as 30m, 1h, 2h30m, 90s or 1h5m30s: hours,
// minutes and seconds in that order, each at most once, longer than nothing and at most a week),
// `pause tomorrow` (until work hours next start), `pause --until HH:MM` (until the local clock
// next reads that time, tomorrow if it is that time now or later, as a length from `clock`'s
// now), `resume`, `toggle`, `status` and `status --json`. Reads nothing but its arguments and
// `clock`.
Command parseCommand(const std::vector<std::string_view>& arguments, WallClock& clock);

// What the running program says of itself.
struct RunningStatus {
    ControlStatus status;
    // How the pointer is moved and the idle time read, in the words of its start-up line.
    std::string mechanism;
};

// For a person: one line each for the state, the idle time against the threshold, the count,
// the lock and the permission, each ending in a newline. `name` is the program's. Control
// characters from the program (which anyone on the bus could be playing) are shown as '?', so
// they cannot steer the terminal.
std::string describeStatus(const std::string& name, const RunningStatus& running);

// For a script: one JSON object on one line, ending in a newline, with the keys state, until,
// description, idleSeconds, threshold, count, locked, mayMovePointer and mechanism, always in
// that order. Strings are taken to be UTF-8, as the bus guarantees.
std::string statusJson(const RunningStatus& running);

} // namespace brimlow::platform::linuxdesktop

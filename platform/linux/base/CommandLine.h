#pragma once

#include "platform/RemoteControl.h"
#include "platform/WallClock.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brimlow::platform::linuxdesktop {

// Who answers: the program's name and version, and the session bus name its running copy holds.
struct ProgramIdentity {
    std::string name;
    std::string version;
    std::string busName;
};

// What the command line asks of the process, and what it has to say.
struct CommandLineAnswer {
    // Exit with this status: 0 done, 1 it could not be done, 2 a mistake on the command line
    // (nothing was sent), 3 `status` found no running copy. None: the program is to run.
    std::optional<int> exitStatus;
    // For a program that is to run: the request it starts with. A request for a copy that does
    // not run is not lost: the program starts and does it, as the desktop's actions do; a toggle
    // starts it active (a resume).
    std::optional<ControlRequest> startupRequest;
    std::string output;
    std::string errors;
};

// The answer to `arguments` (those after the program's name). `--help` and `--version` are
// answered on standard output, and a mistake is named on standard error, before anything is
// opened. `pause`, `resume` and `toggle` go to the running copy over the session bus; `status`
// asks it and prints its answer, for a person or (`--json`) as one JSON object. "not running"
// is printed on standard output, like `systemctl is-active`, except after `--json`, where
// standard output carries JSON alone and the line goes to standard error. Without a session bus
// nothing tells whether a copy runs, so the commands fail (status 1) rather than start a second
// one. No arguments,
// as a desktop launcher starts the program: it is to run. `clock` turns `pause --until` into a
// length.
CommandLineAnswer answerArguments(const std::vector<std::string_view>& arguments,
                                  const ProgramIdentity& program, WallClock& clock);

// The same for the process's arguments, on the system's clock, with its output and errors
// printed.
CommandLineAnswer answerCommandLine(int argc, char** argv, const ProgramIdentity& program);

} // namespace brimlow::platform::linuxdesktop

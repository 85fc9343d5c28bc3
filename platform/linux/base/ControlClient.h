#pragma once

#include "ControlCommand.h"
#include "platform/RemoteControl.h"

#include <string>

namespace brimlow::platform::linuxdesktop {

// Where the running program takes requests and tells its status, under its bus name: actions of
// org.freedesktop.Application, and properties of the control interface.
inline constexpr const char* applicationPath = "/com/pellvane/Brimlow2";
inline constexpr const char* controlInterface = "com.pellvane.Brimlow2.Control";

// What became of a question to the running program.
struct ControlReply {
    enum class Outcome {
        done,
        // No program holds the bus name, or it quit before it answered.
        notRunning,
        // The session bus could not be reached.
        noBus,
        // The program refused, did not answer in time, or answered what we cannot read.
        failed,
    };
    Outcome outcome = Outcome::failed;
    // For noBus and failed: why, in a few words.
    std::string failure;
};

struct StatusReply : ControlReply {
    // For done: what the program said.
    RunningStatus running;
};

// Each over a session-bus connection of its own (libdbus, as the command line is answered
// before anything else is opened), found as SessionBusNotifications finds it; none is ever
// started. The program holding `busName` has a few seconds to answer; a bus name nobody holds
// starts nothing (no bus activation).

// The request as the action of its kind: "pause" (with its length, in seconds, as one int64
// parameter; until resumed without one), "pause-until-tomorrow", "resume", "toggle" or
// "preferences".
ControlReply sendControlRequest(const std::string& busName, const ControlRequest& request);

// Every property of the control interface. Integers may come as any integer type; a property
// missing or of another type fails the reply.
StatusReply readControlStatus(const std::string& busName);

} // namespace brimlow::platform::linuxdesktop

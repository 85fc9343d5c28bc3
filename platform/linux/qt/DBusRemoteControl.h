#pragma once

#include "platform/MainQueue.h"
#include "platform/RemoteControl.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;

namespace brimlow::platform::linuxdesktop {

// The running program's control point on the session bus, beside the second start's Reopen at
// applicationPath, under the bundle identifier's name:
// - org.freedesktop.Application, as desktop entries with DBusActivatable and `gapplication`
//   call it: Activate and Open show the window as a second start does; ActivateAction takes
//   "pause" (with a length in seconds, or none for until resumed), "pause-until-tomorrow",
//   "resume", "toggle" and "preferences", and refuses anything else with InvalidArgs;
// - com.pellvane.Brimlow2.Control, the status as read-only properties (State, Until,
//   Description, Count, Threshold, Locked, MayMovePointer, Mechanism, IdleSeconds), each change
//   of a watched one announced by PropertiesChanged.
// The session bus lets only the session's own user reach it. Requests reach the handler through
// the main queue, so none starts inside other work or a modal alert. Main thread only.
class DBusRemoteControl final : public RemoteControl {
public:
    // Keeps the desktop's activation token (empty where a request carried none) for the window
    // a request is about to show.
    using ExpectActivation = std::function<void(const std::string& activationToken)>;
    // The program's reopen, as a second start asks for it.
    using Reopen = std::function<void()>;

    // The interfaces join `exported`, the object registered at applicationPath with its
    // adaptors exported, as its adaptors: before it is registered, so that nobody finds the
    // name without them. `mechanism` says how the program reaches the pointer and never
    // changes.
    DBusRemoteControl(MainQueue& queue, QObject& exported,
                      std::optional<ControlRequest> startedWith, std::string mechanism,
                      ExpectActivation expectActivation, Reopen reopen);
    // Takes the object at applicationPath off the bus: its adaptors, which outlive this,
    // must not be reached any more.
    ~DBusRemoteControl() override;
    DBusRemoteControl(const DBusRemoteControl&) = delete;
    DBusRemoteControl& operator=(const DBusRemoteControl&) = delete;

    // The request the program was started with comes first, then those that arrived before,
    // in the order they did.
    void serve(Handler handle, StatusReader read) override;
    void statusChanged() override;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace brimlow::platform::linuxdesktop

#include "AppDelegate.h"
#include "app/ui/MainVC.h"
#include "app/ui/PreferenceKeys.h"

namespace brimlow {
namespace {

const char* stateName(Activity activity) {
    switch (activity) {
    case Activity::active:
        return "active";
    case Activity::keptActive:
        return "kept-active";
    case Activity::paused:
        return "paused";
    case Activity::outsideWorkHours:
        return "outside-work-hours";
    case Activity::onBattery:
        return "on-battery";
    }
    return "active";
}

} // namespace

// Requests from outside (the command line, the desktop's actions, a shortcut) act as the menu's
// items do; watchers hear of every change the window shows.
void AppDelegate::serveRemoteRequests() {
    desktop_.sessionLock.observe([this] { desktop_.control.statusChanged(); });
    desktop_.control.serve([this](const platform::ControlRequest& request) { handle(request); },
                           [this] { return status(); });
    desktop_.shortcut.bind([this] {
        handle({platform::ControlRequest::Kind::toggle, std::nullopt});
    });
}

void AppDelegate::handle(const platform::ControlRequest& request) {
    if (mainVC == nullptr) {
        return;
    }
    Schedule& schedule = mainVC->schedule;
    using Kind = platform::ControlRequest::Kind;
    switch (request.kind) {
    case Kind::pause:
        return schedule.pauseFor(request.seconds);
    case Kind::pauseUntilTomorrow:
        return schedule.pauseUntil(schedule.tomorrowsStart());
    case Kind::resume:
        return schedule.resume();
    case Kind::toggle:
        if (schedule.state().activity == Activity::paused) {
            return schedule.resume();
        }
        return schedule.pauseFor(std::nullopt);
    case Kind::showPreferences:
        return showPreferencesWindow();
    }
}

platform::ControlStatus AppDelegate::status() {
    platform::ControlStatus status;
    status.count = desktop_.preferences.integerForKey(keys::movedCount);
    status.locked = desktop_.sessionLock.isLocked();
    status.idleSeconds = desktop_.idleClock.secondsSinceLastInput();
    if (mainVC != nullptr) {
        const ScheduleState& state = mainVC->schedule.state();
        status.state = stateName(state.activity);
        status.until = state.until.value_or(0);
        status.description = mainVC->schedule.phrase();
        status.threshold = mainVC->idleStepper->intValue();
        status.mayMovePointer = mainVC->exclaimBtn->isHidden();
    }
    return status;
}

} // namespace brimlow

#include "MainVC.h"

#include "PreferenceKeys.h"
#include "app/shell/AppDelegate.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace brimlow {

MainVC* mainVC = nullptr;

namespace {

constexpr std::int64_t minimumIdleSeconds = 15;
constexpr int fallbackIdleSeconds = 60;

// Stored thresholds below the minimum, or too large for the stepper's 32-bit value, fall back.
int seedIdleSeconds(std::int64_t stored) {
    if (stored < minimumIdleSeconds || stored > std::numeric_limits<int>::max()) {
        return fallbackIdleSeconds;
    }
    return int(stored);
}

std::vector<std::string> sortedByCodePoints(std::vector<std::string> names) {
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (auto& name : names) {
        keyed.emplace_back(platform::text::composed(name), std::move(name));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed) {
        sorted.push_back(std::move(entry.second));
    }
    return sorted;
}

} // namespace

std::string countLabelText(const std::string& count) {
    return "\u24D8 Brimlow moved your mouse " + count + " times so far!";
}

MainVC::MainVC(const platform::Desktop& desktop, platform::MainInterface& interface)
    : idleDurationLabel(&interface.idleDurationLabel()), idleStepper(&interface.idleStepper()),
      hideIconCheckBox(&interface.hideIconCheckBox()), mnu(&interface.mnu()),
      exclaimBtn(&interface.exclaimBtn()), appRunningCombo(&interface.appRunningCombo()),
      movedLbl(&interface.movedLbl()), workHoursCheckBox(&interface.workHoursCheckBox()),
      workStartField(&interface.workStartField()), workEndField(&interface.workEndField()),
      pauseOnBatteryCheckBox(&interface.pauseOnBatteryCheckBox()),
      batteryNoteLabel(&interface.batteryNoteLabel()),
      shortcutNoteLabel(&interface.shortcutNoteLabel()), stateLabel(&interface.stateLabel()),
      resumeBtn(&interface.resumeBtn()),
      pauseUntilTomorrowItem(&interface.pauseUntilTomorrowItem()),
      resumeItem(&interface.resumeItem()), schedule(desktop),
      icon(desktop.images.imageNamed("trayicon")),
      icon_green(desktop.images.imageNamed("trayicon_green")),
      icon_bw(desktop.images.imageNamed("trayicon_bw")), interface_(interface), desktop_(desktop),
      window_(&interface.window()) {
    window_->setController(this);
}

MainVC::~MainVC() {
    window_->setController(nullptr);
    if (mainVC == this) {
        mainVC = nullptr;
    }
}

void MainVC::viewDidLoad() {
    mainVC = this;
    schedule.load();
    showWorkHours();
    pauseOnBatteryCheckBox->setState(schedule.pausesOnBattery() ? 1 : 0);
    showBatteryNote();
    desktop_.power.observe([this] {
        showBatteryNote();
        schedule.refresh();
    });
    schedule.onChange([this] { scheduleChanged(); });
    showShortcutNote();
    desktop_.shortcut.observe([this] { showShortcutNote(); });
    idleStepper->setIntValue(
        seedIdleSeconds(desktop_.preferences.integerForKey(keys::idleSeconds)));
    applyIdleDuration(*idleStepper);
    hideIconCheckBox->setState(desktop_.preferences.integerForKey(keys::hideIcon) == 1 ? 1 : 0);
    applyHideIcon(*hideIconCheckBox);
    movedLbl->setStringValue(
        countLabelText(std::to_string(desktop_.preferences.integerForKey(keys::movedCount))));
    viewWillAppear();
    showSchedule();
    if (schedule.state().activity != Activity::active) {
        desktop_.console.printLine("Brimlow is " + schedule.phrase());
    }
}

void MainVC::stepperChanged(platform::Stepper& sender) {
    applyIdleDuration(sender);
}

void MainVC::hideIconChecked(platform::CheckBox& sender) {
    applyHideIcon(sender);
}

void MainVC::appRunningComboEdited(platform::ComboBox&) {
    saveAppRunning();
}

void MainVC::showprefWindow() {
    window_->makeKeyAndOrderFront();
    desktop_.application.activateIgnoringOtherApps();
}

void MainVC::exclaimBtnPressed() {
    if (sharedDelegate != nullptr) {
        sharedDelegate->checkAccessibility();
    }
}

void MainVC::workHoursEdited() {
    WorkHours hours{.enabled = workHoursCheckBox->state() == 1,
                    .startMinute = workStartField->minuteOfDay(),
                    .endMinute = workEndField->minuteOfDay()};
    for (int day = 0; day < 7; ++day) {
        hours.days[std::size_t(day)] = interface_.workDayCheckBox(day).state() == 1;
    }
    schedule.setWorkHours(hours);
}

void MainVC::pauseOnBatteryChecked(platform::CheckBox& sender) {
    schedule.setPausesOnBattery(sender.state() == 1);
}

void MainVC::resumeBtnPressed() {
    schedule.resume();
}

void MainVC::menuCommandChosen(platform::MenuCommand command) {
    using platform::MenuCommand;
    constexpr std::int64_t hour = 3600;
    switch (command) {
    case MenuCommand::pause30Minutes:
        return schedule.pauseFor(hour / 2);
    case MenuCommand::pause1Hour:
        return schedule.pauseFor(hour);
    case MenuCommand::pause2Hours:
        return schedule.pauseFor(2 * hour);
    case MenuCommand::pauseUntilTomorrow:
        return schedule.pauseUntil(schedule.tomorrowsStart());
    case MenuCommand::pauseUntilResumed:
        return schedule.pauseFor(std::nullopt);
    case MenuCommand::keepActive1Hour:
        return schedule.keepActiveFor(hour);
    case MenuCommand::keepActive2Hours:
        return schedule.keepActiveFor(2 * hour);
    case MenuCommand::keepActive4Hours:
        return schedule.keepActiveFor(4 * hour);
    case MenuCommand::resume:
        return schedule.resume();
    }
}

// The day it names moves on with the clock, so it is worked out as the menu opens.
void MainVC::statusMenuWillOpen() {
    pauseUntilTomorrowItem->setTitle("Pause until " + schedule.describe(schedule.tomorrowsStart()));
}

void MainVC::viewWillAppear() {
    desktop_.application.setActivationPolicy(platform::ActivationPolicy::regular);
    refreshAppList();
    restoreAppRunning();
    window_->makeFirstResponder(*idleStepper);
}

void MainVC::viewWillDisappear() {
    saveAppRunning();
}

void MainVC::viewDidDisappear() {
    desktop_.application.setActivationPolicy(platform::ActivationPolicy::accessory);
}

void MainVC::applyIdleDuration(platform::Stepper& sender) {
    desktop_.preferences.setInteger(keys::idleSeconds, sender.intValue());
    idleDurationLabel->setStringValue(idleStepper->stringValue() + " seconds");
    desktop_.control.statusChanged();
}

void MainVC::applyHideIcon(platform::CheckBox& checkBox) {
    desktop_.preferences.setInteger(keys::hideIcon, checkBox.state());
    if (desktop_.preferences.integerForKey(keys::hideIcon) == 1) {
        hideIcon();
    } else {
        showIcon();
    }
}

void MainVC::showIcon() {
    systemMenu = desktop_.statusBar.addItem();
    systemMenu->setImage(restingIcon());
    systemMenu->setToolTip(toolTip());
    systemMenu->setMenu(*mnu);
}

std::shared_ptr<const platform::Image> MainVC::restingIcon() const {
    return schedule.allowsNudges() ? icon : icon_bw;
}

std::string MainVC::toolTip() {
    return schedule.state().activity == Activity::active ? "Brimlow"
                                                         : "Brimlow: " + schedule.phrase();
}

void MainVC::showWorkHours() {
    const WorkHours& hours = schedule.workHours();
    workHoursCheckBox->setState(hours.enabled ? 1 : 0);
    for (int day = 0; day < 7; ++day) {
        interface_.workDayCheckBox(day).setState(hours.days[std::size_t(day)] ? 1 : 0);
    }
    workStartField->setMinuteOfDay(hours.startMinute);
    workEndField->setMinuteOfDay(hours.endMinute);
}

void MainVC::showBatteryNote() {
    const std::string reason = desktop_.power.unavailableReason();
    batteryNoteLabel->setStringValue(reason);
    batteryNoteLabel->setHidden(reason.empty());
}

void MainVC::showShortcutNote() {
    const std::string reason = desktop_.shortcut.unavailableReason();
    shortcutNoteLabel->setStringValue(reason);
    shortcutNoteLabel->setHidden(reason.empty());
}

void MainVC::showSchedule() {
    if (systemMenu) {
        systemMenu->setImage(restingIcon());
        systemMenu->setToolTip(toolTip());
    }
    stateLabel->setStringValue("Brimlow is " + schedule.phrase() + ".");
    const Activity activity = schedule.state().activity;
    resumeBtn->setHidden(activity != Activity::paused);
    resumeItem->setHidden(activity != Activity::paused && activity != Activity::keptActive);
    resumeItem->setTitle(activity == Activity::keptActive ? "Stop keeping active" : "Resume");
}

void MainVC::scheduleChanged() {
    showSchedule();
    desktop_.console.printLine("Brimlow is " + schedule.phrase());
    desktop_.control.statusChanged();
}

void MainVC::hideIcon() {
    systemMenu.reset();
}

// Only applications with a window of their own are offered; others can still be typed in.
void MainVC::refreshAppList() {
    std::vector<std::string> names;
    for (const auto& app : desktop_.workspace.runningApplications()) {
        auto name = app.executableFileName();
        if (app.activationPolicy == platform::ActivationPolicy::regular && name) {
            names.push_back(std::move(*name));
        }
    }
    appRunningCombo->removeAllItems();
    appRunningCombo->addItems(sortedByCodePoints(std::move(names)));
}

// A name ending in ".app" names a bundle, not an executable, so it could never match; the
// user sees an empty field instead.
void MainVC::restoreAppRunning() {
    std::string stored = desktop_.preferences.stringForKey(keys::appRunning).value_or("");
    if (stored.ends_with(".app")) {
        stored.clear();
    }
    appRunningCombo->setStringValue(stored);
}

void MainVC::saveAppRunning() {
    desktop_.console.printLine("appRunningComboEdited");
    desktop_.preferences.setString(keys::appRunning, appRunningCombo->stringValue());
}

} // namespace brimlow

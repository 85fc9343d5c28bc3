#include "SimInterface.h"

#include <stdexcept>

namespace brimlow::platform::sim {

void SimWindow::makeKeyAndOrderFront() {
    if (!visible_ && controller_ != nullptr) {
        controller_->viewWillAppear();
    }
    visible_ = true;
    ++timesOrderedFront_;
}

void SimWindow::close() {
    if (!visible_) {
        return;
    }
    if (controller_ != nullptr) {
        controller_->viewWillDisappear();
    }
    visible_ = false;
    if (controller_ != nullptr) {
        controller_->viewDidDisappear();
    }
}

PreferencesController& SimInterface::controller() {
    if (window_.controller() == nullptr) {
        throw std::logic_error("the interface has no controller yet");
    }
    return *window_.controller();
}

void SimInterface::userSetsStepper(int value) {
    idleStepper_.setIntValue(value);
    controller().stepperChanged(idleStepper_);
}

void SimInterface::userClicksHideIcon() {
    hideIconCheckBox_.setState(hideIconCheckBox_.state() == 1 ? 0 : 1);
    controller().hideIconChecked(hideIconCheckBox_);
}

void SimInterface::userConfirmsApp() {
    controller().appRunningComboEdited(appRunningCombo_);
}

void SimInterface::userChoosesPreferences() {
    controller().showprefWindow();
}

void SimInterface::userPressesExclaimBtn() {
    controller().exclaimBtnPressed();
}

void SimInterface::userSetsWorkHours(bool on) {
    workHoursCheckBox_.setState(on ? 1 : 0);
    controller().workHoursEdited();
}

void SimInterface::userSetsWorkDay(int weekday, bool on) {
    workDayCheckBoxes_.at(weekday).setState(on ? 1 : 0);
    controller().workHoursEdited();
}

void SimInterface::userSetsWorkTimes(int startMinute, int endMinute) {
    workStartField_.setMinuteOfDay(startMinute);
    workEndField_.setMinuteOfDay(endMinute);
    controller().workHoursEdited();
}

void SimInterface::userClicksPauseOnBattery() {
    pauseOnBatteryCheckBox_.setState(pauseOnBatteryCheckBox_.state() == 1 ? 0 : 1);
    controller().pauseOnBatteryChecked(pauseOnBatteryCheckBox_);
}

void SimInterface::userPressesResumeBtn() {
    controller().resumeBtnPressed();
}

void SimInterface::userChooses(MenuCommand command) {
    userOpensStatusMenu();
    controller().menuCommandChosen(command);
}

void SimInterface::userOpensStatusMenu() {
    controller().statusMenuWillOpen();
}

} // namespace brimlow::platform::sim

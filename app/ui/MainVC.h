#pragma once

#include "app/shell/Schedule.h"
#include "platform/Desktop.h"

#include <memory>
#include <string>

namespace brimlow {

// The count label's text around an already formatted count.
std::string countLabelText(const std::string& count);

// The preferences window's controller: it holds the live settings in its controls, the
// status icon and its images.
class MainVC final : public platform::PreferencesController {
public:
    MainVC(const platform::Desktop& desktop, platform::MainInterface& interface);
    ~MainVC() override;
    MainVC(const MainVC&) = delete;
    MainVC& operator=(const MainVC&) = delete;

    // Restores the settings from the store; runs once, before start-up.
    void viewDidLoad();

    void stepperChanged(platform::Stepper& sender) override;
    void hideIconChecked(platform::CheckBox& sender) override;
    void appRunningComboEdited(platform::ComboBox& sender) override;
    void showprefWindow() override;
    void exclaimBtnPressed() override;
    void workHoursEdited() override;
    void pauseOnBatteryChecked(platform::CheckBox& sender) override;
    void resumeBtnPressed() override;
    void menuCommandChosen(platform::MenuCommand command) override;
    void statusMenuWillOpen() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;
    void viewDidDisappear() override;

    void applyHideIcon(platform::CheckBox& checkBox);
    // The tray image between nudges: gray while nudges are not wanted.
    std::shared_ptr<const platform::Image> restingIcon() const;

    // Outlets.
    platform::TextField* idleDurationLabel = nullptr;
    platform::Stepper* idleStepper = nullptr;
    platform::CheckBox* hideIconCheckBox = nullptr;
    platform::Menu* mnu = nullptr;
    platform::Button* exclaimBtn = nullptr;
    platform::ComboBox* appRunningCombo = nullptr;
    platform::TextField* movedLbl = nullptr;
    platform::CheckBox* workHoursCheckBox = nullptr;
    platform::TimeField* workStartField = nullptr;
    platform::TimeField* workEndField = nullptr;
    platform::CheckBox* pauseOnBatteryCheckBox = nullptr;
    platform::TextField* batteryNoteLabel = nullptr;
    platform::TextField* shortcutNoteLabel = nullptr;
    platform::TextField* stateLabel = nullptr;
    platform::Button* resumeBtn = nullptr;
    platform::MenuItem* pauseUntilTomorrowItem = nullptr;
    platform::MenuItem* resumeItem = nullptr;

    // When nudges are wanted; the idle check asks it at every tick.
    Schedule schedule;

    // The status icon; absent while the user hides it.
    std::unique_ptr<platform::StatusItem> systemMenu;
    std::shared_ptr<const platform::Image> icon;
    std::shared_ptr<const platform::Image> icon_green;
    std::shared_ptr<const platform::Image> icon_bw;

private:
    void applyIdleDuration(platform::Stepper& sender);
    void refreshAppList();
    void restoreAppRunning();
    void saveAppRunning();
    void showIcon();
    void hideIcon();
    void showWorkHours();
    void showBatteryNote();
    void showShortcutNote();
    void showSchedule();
    void scheduleChanged();
    std::string toolTip();

    platform::MainInterface& interface_;

    const platform::Desktop& desktop_;
    platform::Window* window_;
};

// The one preferences controller, once its view has loaded.
extern MainVC* mainVC;

} // namespace brimlow

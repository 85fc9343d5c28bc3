#pragma once

#include <string>
#include <vector>

namespace brimlow::platform {

// The controls of the preferences window, as the main interface lays them out. The program
// holds them as non-owning outlets; the platform owns them for the life of the process.

class View {
public:
    virtual ~View() = default;
    virtual bool isHidden() const = 0;
    virtual void setHidden(bool hidden) = 0;
};

class TextField : public virtual View {
public:
    virtual std::string stringValue() const = 0;
    virtual void setStringValue(const std::string& text) = 0;
};

class Button : public virtual View {};

// An integer stepper; values outside its bounds are clamped to them.
class Stepper : public virtual View {
public:
    virtual int intValue() const = 0;
    virtual void setIntValue(int value) = 0;
    virtual double doubleValue() const = 0;
    // The value as the stepper itself writes it.
    virtual std::string stringValue() const = 0;
};

// State 0 is unchecked, 1 checked.
class CheckBox : public virtual View {
public:
    virtual int state() const = 0;
    virtual void setState(int state) = 0;
};

// A time of day to the minute. Only the user's changes send an action.
class TimeField : public virtual View {
public:
    // Minutes since midnight, 0 to 1439.
    virtual int minuteOfDay() const = 0;
    virtual void setMinuteOfDay(int minute) = 0;
};

// An editable text with a drop-down list of suggestions.
class ComboBox : public virtual View {
public:
    virtual std::string stringValue() const = 0;
    virtual void setStringValue(const std::string& text) = 0;
    virtual void removeAllItems() = 0;
    virtual void addItems(const std::vector<std::string>& items) = 0;
    virtual std::vector<std::string> items() const = 0;
};

// The status menu. Its Quit item quits through the application object; its Preferences item
// sends showprefWindow to the window's controller, its pause and keep-active items send
// menuCommandChosen.
class Menu {
public:
    virtual ~Menu() = default;
};

// An item of the status menu whose title the program sets.
class MenuItem {
public:
    virtual ~MenuItem() = default;
    virtual std::string title() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual bool isHidden() const = 0;
    virtual void setHidden(bool hidden) = 0;
};

// The status menu's items that say when the program may nudge.
enum class MenuCommand {
    pause30Minutes,
    pause1Hour,
    pause2Hours,
    pauseUntilTomorrow,
    pauseUntilResumed,
    keepActive1Hour,
    keepActive2Hours,
    keepActive4Hours,
    resume,
};

// What the preferences window tells the program. All calls come on the main thread.
class PreferencesController {
public:
    virtual ~PreferencesController() = default;
    virtual void stepperChanged(Stepper& sender) = 0;
    virtual void hideIconChecked(CheckBox& sender) = 0;
    virtual void appRunningComboEdited(ComboBox& sender) = 0;
    virtual void showprefWindow() = 0;
    virtual void exclaimBtnPressed() = 0;
    // The work-hours check box, a day's check box or either time changed.
    virtual void workHoursEdited() = 0;
    virtual void pauseOnBatteryChecked(CheckBox& sender) = 0;
    virtual void resumeBtnPressed() = 0;
    virtual void menuCommandChosen(MenuCommand command) = 0;
    // Before the status menu opens.
    virtual void statusMenuWillOpen() = 0;
    // Before the window goes on screen.
    virtual void viewWillAppear() = 0;
    // When the user closes the window, before it goes.
    virtual void viewWillDisappear() = 0;
    // Once it has gone.
    virtual void viewDidDisappear() = 0;
};

class Window {
public:
    virtual ~Window() = default;
    // Receives the window's actions and view events from now on.
    virtual void setController(PreferencesController* controller) = 0;
    virtual std::string title() const = 0;
    virtual void setTitle(const std::string& title) = 0;
    // Shows the window (telling the controller first if it was off screen), raises it and
    // gives it keyboard focus.
    virtual void makeKeyAndOrderFront() = 0;
    virtual bool isVisible() const = 0;
    virtual void makeFirstResponder(View& view) = 0;
};

// The main interface: the preferences window, its controls and the status menu. Loaded once
// at start, off screen.
class MainInterface {
public:
    virtual ~MainInterface() = default;
    virtual Window& window() = 0;
    virtual TextField& idleDurationLabel() = 0;
    virtual Stepper& idleStepper() = 0;
    virtual CheckBox& hideIconCheckBox() = 0;
    virtual Menu& mnu() = 0;
    virtual Button& exclaimBtn() = 0;
    virtual ComboBox& appRunningCombo() = 0;
    virtual TextField& movedLbl() = 0;
    virtual CheckBox& workHoursCheckBox() = 0;
    // `weekday` 0 is Sunday, as in LocalTime; the window lists Monday first.
    virtual CheckBox& workDayCheckBox(int weekday) = 0;
    virtual TimeField& workStartField() = 0;
    virtual TimeField& workEndField() = 0;
    virtual CheckBox& pauseOnBatteryCheckBox() = 0;
    // Why pausing on battery has no effect here; hidden while it has.
    virtual TextField& batteryNoteLabel() = 0;
    // Why no global shortcut pauses and resumes the program here; hidden while one does.
    virtual TextField& shortcutNoteLabel() = 0;
    // Whether the program nudges now, and until when.
    virtual TextField& stateLabel() = 0;
    // Shown while paused.
    virtual Button& resumeBtn() = 0;
    virtual MenuItem& pauseUntilTomorrowItem() = 0;
    // Shown while a pause or a keep-active time is in force.
    virtual MenuItem& resumeItem() = 0;
};

} // namespace brimlow::platform

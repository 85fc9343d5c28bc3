#include "UiMainInterface.h"

#include "ui_MainMenu.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QTimeEdit>
#include <QWidget>
#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

namespace brimlow::platform::linuxdesktop {
namespace {

template <typename T> T* outlet(QWidget* root, const char* name) {
    auto* found = root->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        throw std::runtime_error(std::string("MainMenu.ui has no ") +
                                 T::staticMetaObject.className() + " named " + name);
    }
    return found;
}

class QtView : public virtual View {
public:
    explicit QtView(QWidget* widget) : widget_(widget) {}
    bool isHidden() const override { return widget_->isHidden(); }
    void setHidden(bool hidden) override { widget_->setHidden(hidden); }
    QWidget* widget() const { return widget_; }

private:
    QWidget* widget_;
};

class PreferencesWindow final : public QObject, public Window {
public:
    explicit PreferencesWindow(QWidget* widget) : widget_(widget) {
        widget_->installEventFilter(this);
    }

    // Hands the controller to `action`; before there is one, the event is dropped.
    template <typename Action> void tell(Action action) const {
        if (controller_ != nullptr) {
            action(*controller_);
        }
    }
    void setController(PreferencesController* controller) override { controller_ = controller; }
    std::string title() const override { return widget_->windowTitle().toStdString(); }
    void setTitle(const std::string& title) override {
        widget_->setWindowTitle(QString::fromStdString(title));
    }

    void makeKeyAndOrderFront() override {
        if (!widget_->isVisible() && controller_ != nullptr) {
            controller_->viewWillAppear();
        }
        widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
        widget_->show();
        widget_->raise();
        widget_->activateWindow();
    }

    bool isVisible() const override { return widget_->isVisible(); }

    void makeFirstResponder(View& view) override {
        if (auto* qtView = dynamic_cast<QtView*>(&view)) {
            // In a hidden window the widget takes the focus when the window is next activated.
            qtView->widget()->setFocus(Qt::OtherFocusReason);
        }
    }

protected:
    // A close that is accepted hides the window; minimising it also sends a hide, which is not
    // the window going away, so only the hide that follows a close counts.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != widget_) {
            return false;
        }
        if (event->type() == QEvent::Close && widget_->isVisible()) {
            closing_ = true;
            if (controller_ != nullptr) {
                controller_->viewWillDisappear();
            }
        } else if (event->type() == QEvent::Hide && closing_) {
            closing_ = false;
            if (controller_ != nullptr) {
                controller_->viewDidDisappear();
            }
        }
        return false;
    }

private:
    QWidget* widget_;
    PreferencesController* controller_ = nullptr;
    bool closing_ = false;
};

class LabelField final : public TextField, public QtView {
public:
    explicit LabelField(QLabel* label) : QtView(label), label_(label) {}
    std::string stringValue() const override { return label_->text().toStdString(); }
    void setStringValue(const std::string& text) override {
        label_->setText(QString::fromStdString(text));
    }

private:
    QLabel* label_;
};

class PushButton final : public Button, public QtView {
public:
    PushButton(QPushButton* button, PreferencesWindow& window,
               void (PreferencesController::*action)())
        : QtView(button) {
        QObject::connect(button, &QPushButton::clicked, button, [&window, action] {
            window.tell([action](PreferencesController& controller) { (controller.*action)(); });
        });
    }
};

// Values the program sets send no action; only the user's changes do.
class SpinStepper final : public Stepper, public QtView {
public:
    SpinStepper(QSpinBox* box, PreferencesWindow& window) : QtView(box), box_(box) {
        QObject::connect(box, &QSpinBox::valueChanged, box, [this, &window] {
            window.tell(
                [this](PreferencesController& controller) { controller.stepperChanged(*this); });
        });
    }
    int intValue() const override { return box_->value(); }
    void setIntValue(int value) override {
        QSignalBlocker quiet(box_);
        box_->setValue(value);
    }
    double doubleValue() const override { return box_->value(); }
    std::string stringValue() const override { return box_->text().toStdString(); }

private:
    QSpinBox* box_;
};

class CheckButton final : public CheckBox, public QtView {
public:
    using Action = void (*)(PreferencesController&, CheckBox&);

    CheckButton(QCheckBox* box, PreferencesWindow& window, Action action) : QtView(box), box_(box) {
        // Not clicked: assistive technology's toggle action calls toggle(), which emits toggled
        // alone. Every change of the user's emits toggled once; setState keeps it quiet.
        QObject::connect(box, &QCheckBox::toggled, box, [this, &window, action] {
            window.tell(
                [this, action](PreferencesController& controller) { action(controller, *this); });
        });
    }
    int state() const override { return box_->isChecked() ? 1 : 0; }
    void setState(int state) override {
        QSignalBlocker quiet(box_);
        box_->setChecked(state != 0);
    }

private:
    QCheckBox* box_;
};

// The list only suggests: changing it never changes the text the user sees, and the text
// may name a program that is not in it.
class EditableCombo final : public ComboBox, public QtView {
public:
    EditableCombo(QComboBox* box, PreferencesWindow& window) : QtView(box), box_(box) {
        QLineEdit* edit = box->lineEdit();
        edit->setPlaceholderText(box->placeholderText());
        auto send = [this, &window] {
            window.tell([this](PreferencesController& controller) {
                controller.appRunningComboEdited(*this);
            });
        };
        // Return sends returnPressed and then editingFinished; on the latter the combo box
        // itself emits activated when the text matches an item. That second report of the same
        // Return is dropped: the combo box connected before us, so our editingFinished handler
        // runs after its activated and ends the Return.
        QObject::connect(edit, &QLineEdit::returnPressed, box, [this, send] {
            returnPending_ = true;
            send();
        });
        QObject::connect(box, &QComboBox::activated, box, [this, send] {
            if (!returnPending_) {
                send();
            }
        });
        QObject::connect(edit, &QLineEdit::editingFinished, box,
                         [this] { returnPending_ = false; });
    }

    std::string stringValue() const override { return box_->currentText().toStdString(); }
    void setStringValue(const std::string& text) override {
        QSignalBlocker quiet(box_);
        box_->setEditText(QString::fromStdString(text));
    }
    void removeAllItems() override {
        QSignalBlocker quiet(box_);
        QString text = box_->currentText();
        box_->clear();
        box_->setEditText(text);
    }
    void addItems(const std::vector<std::string>& items) override {
        QSignalBlocker quiet(box_);
        QString text = box_->currentText();
        for (const auto& item : items) {
            box_->addItem(QString::fromStdString(item));
        }
        box_->setCurrentIndex(-1);
        box_->setEditText(text);
    }
    std::vector<std::string> items() const override {
        std::vector<std::string> texts;
        for (int i = 0; i < box_->count(); ++i) {
            texts.push_back(box_->itemText(i).toStdString());
        }
        return texts;
    }

private:
    QComboBox* box_;
    bool returnPending_ = false;
};

// The layout turns keyboard tracking off, so a typed time arrives once the user presses Return,
// leaves the field or closes the window, instead of as every digit goes in; steps with the
// arrow keys or the wheel arrive one by one.
class TimeEditField final : public TimeField, public QtView {
public:
    TimeEditField(QTimeEdit* edit, PreferencesWindow& window) : QtView(edit), edit_(edit) {
        QObject::connect(edit, &QTimeEdit::timeChanged, edit, [&window] {
            window.tell([](PreferencesController& controller) { controller.workHoursEdited(); });
        });
    }
    int minuteOfDay() const override {
        const QTime time = edit_->time();
        return time.hour() * 60 + time.minute();
    }
    // QTimeEdit ignores an invalid time, which would leave the old one showing; a minute out of
    // the day's range is clamped to it instead.
    void setMinuteOfDay(int minute) override {
        minute = std::clamp(minute, 0, 24 * 60 - 1);
        QSignalBlocker quiet(edit_);
        edit_->setTime(QTime(minute / 60, minute % 60));
    }

private:
    QTimeEdit* edit_;
};

class ActionItem final : public MenuItem {
public:
    explicit ActionItem(QAction* action) : action_(action) {}
    std::string title() const override { return action_->text().toStdString(); }
    void setTitle(const std::string& title) override {
        action_->setText(QString::fromStdString(title));
    }
    bool isHidden() const override { return !action_->isVisible(); }
    void setHidden(bool hidden) override { action_->setVisible(!hidden); }

private:
    QAction* action_;
};

void sendHideIconChecked(PreferencesController& controller, CheckBox& sender) {
    controller.hideIconChecked(sender);
}
void sendPauseOnBatteryChecked(PreferencesController& controller, CheckBox& sender) {
    controller.pauseOnBatteryChecked(sender);
}
void sendWorkHoursEdited(PreferencesController& controller, CheckBox& /*sender*/) {
    controller.workHoursEdited();
}

// By weekday, 0 being Sunday.
constexpr std::array<const char*, 7> workDayBoxNames{
    "sundayCheckBox",   "mondayCheckBox", "tuesdayCheckBox",  "wednesdayCheckBox",
    "thursdayCheckBox", "fridayCheckBox", "saturdayCheckBox",
};

constexpr std::array<std::pair<const char*, MenuCommand>, 9> menuCommandActions{{
    {"actionPause30Minutes", MenuCommand::pause30Minutes},
    {"actionPause1Hour", MenuCommand::pause1Hour},
    {"actionPause2Hours", MenuCommand::pause2Hours},
    {"actionPauseUntilTomorrow", MenuCommand::pauseUntilTomorrow},
    {"actionPauseUntilResumed", MenuCommand::pauseUntilResumed},
    {"actionKeepActive1Hour", MenuCommand::keepActive1Hour},
    {"actionKeepActive2Hours", MenuCommand::keepActive2Hours},
    {"actionKeepActive4Hours", MenuCommand::keepActive4Hours},
    {"actionResume", MenuCommand::resume},
}};

} // namespace

class UiMainInterface::Impl {
public:
    Impl(MainQueue& queue, const std::function<void()>& quit)
        : root(load()), window(root.get()),
          idleDurationLabel(outlet<QLabel>(root.get(), "idleDurationLabel")),
          idleStepper(outlet<QSpinBox>(root.get(), "idleStepper"), window),
          hideIconCheckBox(outlet<QCheckBox>(root.get(), "hideIconCheckBox"), window,
                           sendHideIconChecked),
          mnu(outlet<QMenu>(root.get(), "mnu")),
          exclaimBtn(outlet<QPushButton>(root.get(), "exclaimBtn"), window,
                     &PreferencesController::exclaimBtnPressed),
          appRunningCombo(outlet<QComboBox>(root.get(), "appRunningCombo"), window),
          movedLbl(outlet<QLabel>(root.get(), "movedLbl")),
          workHoursCheckBox(outlet<QCheckBox>(root.get(), "workHoursCheckBox"), window,
                            sendWorkHoursEdited),
          workDayCheckBoxes(loadWorkDayCheckBoxes(root.get(), window)),
          workStartField(outlet<QTimeEdit>(root.get(), "workStartField"), window),
          workEndField(outlet<QTimeEdit>(root.get(), "workEndField"), window),
          pauseOnBatteryCheckBox(outlet<QCheckBox>(root.get(), "pauseOnBatteryCheckBox"), window,
                                 sendPauseOnBatteryChecked),
          batteryNoteLabel(outlet<QLabel>(root.get(), "batteryNoteLabel")),
          shortcutNoteLabel(outlet<QLabel>(root.get(), "shortcutNoteLabel")),
          stateLabel(outlet<QLabel>(root.get(), "stateLabel")),
          resumeBtn(outlet<QPushButton>(root.get(), "resumeBtn"), window,
                    &PreferencesController::resumeBtnPressed),
          pauseUntilTomorrowItem(outlet<QAction>(root.get(), "actionPauseUntilTomorrow")),
          resumeItem(outlet<QAction>(root.get(), "actionResume")) {
        auto* warning = static_cast<QPushButton*>(exclaimBtn.widget());
        // Icon themes are optional on a Linux desktop; the style's warning sign always exists.
        if (warning->icon().isNull()) {
            warning->setIcon(warning->style()->standardIcon(QStyle::SP_MessageBoxWarning));
        }
        QObject::connect(outlet<QAction>(root.get(), "actionPreferences"), &QAction::triggered,
                         root.get(), [this, &queue] {
                             queue.async([this] {
                                 window.tell([](PreferencesController& controller) {
                                     controller.showprefWindow();
                                 });
                             });
                         });
        for (const auto& [name, command] : menuCommandActions) {
            QObject::connect(outlet<QAction>(root.get(), name), &QAction::triggered, root.get(),
                             [this, &queue, command] {
                                 queue.async([this, command] {
                                     window.tell([command](PreferencesController& controller) {
                                         controller.menuCommandChosen(command);
                                     });
                                 });
                             });
        }
        // The pause menu too: a tray host that draws the menu itself (StatusNotifierItem) may
        // ask only for the submenu it is about to open.
        for (const char* menu : {"mnu", "pauseMenu"}) {
            QObject::connect(outlet<QMenu>(root.get(), menu), &QMenu::aboutToShow, root.get(),
                             [this] {
                                 window.tell([](PreferencesController& controller) {
                                     controller.statusMenuWillOpen();
                                 });
                             });
        }
        QObject::connect(outlet<QAction>(root.get(), "actionQuit"), &QAction::triggered, root.get(),
                         [&queue, quit] { queue.async(quit); });
    }

    // The widgets go first: a widget being destroyed may still signal the controls above.
    ~Impl() { root.reset(); }

    static std::unique_ptr<QWidget> load() {
        auto widget = std::make_unique<QWidget>();
        Ui::PreferencesWindow layout;
        layout.setupUi(widget.get());
        return widget;
    }

    // Each control keeps a pointer to itself in its signal handler, so it is never moved.
    static std::array<std::unique_ptr<CheckButton>, 7>
    loadWorkDayCheckBoxes(QWidget* root, PreferencesWindow& window) {
        std::array<std::unique_ptr<CheckButton>, 7> boxes;
        for (std::size_t weekday = 0; weekday < boxes.size(); ++weekday) {
            boxes[weekday] = std::make_unique<CheckButton>(
                outlet<QCheckBox>(root, workDayBoxNames[weekday]), window, sendWorkHoursEdited);
        }
        return boxes;
    }

    std::unique_ptr<QWidget> root;
    PreferencesWindow window;
    LabelField idleDurationLabel;
    SpinStepper idleStepper;
    CheckButton hideIconCheckBox;
    QtMenu mnu;
    PushButton exclaimBtn;
    EditableCombo appRunningCombo;
    LabelField movedLbl;
    CheckButton workHoursCheckBox;
    std::array<std::unique_ptr<CheckButton>, 7> workDayCheckBoxes;
    TimeEditField workStartField;
    TimeEditField workEndField;
    CheckButton pauseOnBatteryCheckBox;
    LabelField batteryNoteLabel;
    LabelField shortcutNoteLabel;
    LabelField stateLabel;
    PushButton resumeBtn;
    ActionItem pauseUntilTomorrowItem;
    ActionItem resumeItem;
};

UiMainInterface::UiMainInterface(MainQueue& queue, std::function<void()> quit)
    : impl_(std::make_unique<Impl>(queue, quit)) {}

UiMainInterface::~UiMainInterface() = default;

Window& UiMainInterface::window() {
    return impl_->window;
}
TextField& UiMainInterface::idleDurationLabel() {
    return impl_->idleDurationLabel;
}
Stepper& UiMainInterface::idleStepper() {
    return impl_->idleStepper;
}
CheckBox& UiMainInterface::hideIconCheckBox() {
    return impl_->hideIconCheckBox;
}
Menu& UiMainInterface::mnu() {
    return impl_->mnu;
}
Button& UiMainInterface::exclaimBtn() {
    return impl_->exclaimBtn;
}
ComboBox& UiMainInterface::appRunningCombo() {
    return impl_->appRunningCombo;
}
TextField& UiMainInterface::movedLbl() {
    return impl_->movedLbl;
}
CheckBox& UiMainInterface::workHoursCheckBox() {
    return impl_->workHoursCheckBox;
}
CheckBox& UiMainInterface::workDayCheckBox(int weekday) {
    // A negative weekday wraps to an index far out of range, which at() refuses too.
    return *impl_->workDayCheckBoxes.at(std::size_t(weekday));
}
TimeField& UiMainInterface::workStartField() {
    return impl_->workStartField;
}
TimeField& UiMainInterface::workEndField() {
    return impl_->workEndField;
}
CheckBox& UiMainInterface::pauseOnBatteryCheckBox() {
    return impl_->pauseOnBatteryCheckBox;
}
TextField& UiMainInterface::batteryNoteLabel() {
    return impl_->batteryNoteLabel;
}
TextField& UiMainInterface::shortcutNoteLabel() {
    return impl_->shortcutNoteLabel;
}
TextField& UiMainInterface::stateLabel() {
    return impl_->stateLabel;
}
Button& UiMainInterface::resumeBtn() {
    return impl_->resumeBtn;
}
MenuItem& UiMainInterface::pauseUntilTomorrowItem() {
    return impl_->pauseUntilTomorrowItem;
}
MenuItem& UiMainInterface::resumeItem() {
    return impl_->resumeItem;
}
QWidget* UiMainInterface::widget() const {
    return impl_->root.get();
}

} // namespace brimlow::platform::linuxdesktop

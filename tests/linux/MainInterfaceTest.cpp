#include "TestSupport.h"
#include "platform/linux/qt/QtMainLoop.h"
#include "platform/linux/qt/UiMainInterface.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimeEdit>
#include <algorithm>
#include <climits>
#include <functional>
#include <gtest/gtest.h>

namespace brimlow::testing {
namespace {

using platform::MenuCommand;
using platform::linuxdesktop::QtMainLoop;
using platform::linuxdesktop::UiMainInterface;

// The work hours as the controller reads them: the work-hours box, the day boxes from Sunday as
// 0s and 1s, and the start and end minutes.
std::string workHoursOf(platform::MainInterface& ui) {
    std::string days;
    for (int weekday = 0; weekday < 7; ++weekday) {
        days += std::to_string(ui.workDayCheckBox(weekday).state());
    }
    return std::to_string(ui.workHoursCheckBox().state()) + " " + days + " " +
           std::to_string(ui.workStartField().minuteOfDay()) + "-" +
           std::to_string(ui.workEndField().minuteOfDay());
}

// What the window sent, with the sender's value at that moment.
class RecordingController final : public platform::PreferencesController {
public:
    void stepperChanged(platform::Stepper& sender) override {
        events.push_back("stepperChanged " + sender.stringValue());
    }
    void hideIconChecked(platform::CheckBox& sender) override {
        events.push_back("hideIconChecked " + std::to_string(sender.state()));
    }
    void appRunningComboEdited(platform::ComboBox& sender) override {
        events.push_back("appRunningComboEdited " + sender.stringValue());
    }
    void showprefWindow() override { events.push_back("showprefWindow"); }
    void exclaimBtnPressed() override { events.push_back("exclaimBtnPressed"); }
    void workHoursEdited() override { events.push_back("workHoursEdited " + workHoursOf(*ui)); }
    void pauseOnBatteryChecked(platform::CheckBox& sender) override {
        events.push_back("pauseOnBatteryChecked " + std::to_string(sender.state()));
    }
    void resumeBtnPressed() override { events.push_back("resumeBtnPressed"); }
    void menuCommandChosen(MenuCommand command) override {
        events.push_back("menuCommandChosen " + std::to_string(int(command)));
    }
    void statusMenuWillOpen() override {
        events.push_back("statusMenuWillOpen");
        if (onStatusMenuWillOpen) {
            onStatusMenuWillOpen();
        }
    }
    void viewWillAppear() override { events.push_back("viewWillAppear"); }
    void viewWillDisappear() override { events.push_back("viewWillDisappear"); }
    void viewDidDisappear() override { events.push_back("viewDidDisappear"); }

    // Where workHoursEdited reads the work hours.
    platform::MainInterface* ui = nullptr;
    std::vector<std::string> events;
    std::function<void()> onStatusMenuWillOpen;
};

// The titles of the items `menu` shows; a submenu counts as one item, under its own title.
QStringList shownTitles(const QMenu* menu) {
    QStringList titles;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isVisible()) {
            titles << action->text();
        }
    }
    return titles;
}

// The item reached by following `path`'s titles from `menu` through its submenus; nullptr if
// there is none.
QAction* menuItem(const QMenu* menu, const QStringList& path) {
    QAction* found = nullptr;
    for (const QString& title : path) {
        if (menu == nullptr) {
            return nullptr;
        }
        const QList<QAction*> actions = menu->actions();
        auto it = std::find_if(actions.begin(), actions.end(),
                               [&](QAction* action) { return action->text() == title; });
        if (it == actions.end()) {
            return nullptr;
        }
        found = *it;
        menu = found->menu();
    }
    return found;
}

class MainInterface : public ::testing::Test {
protected:
    void SetUp() override {
        ensureQtApplication();
        interface = std::make_unique<UiMainInterface>(loop, [this] { ++quits; });
        controller.ui = interface.get();
        interface->window().setController(&controller);
    }

    // On screen with the keyboard focus, for tests that type; the controller has heard nothing.
    void showWindow() {
        interface->window().makeKeyAndOrderFront();
        ASSERT_TRUE(runEventsUntil([] { return QApplication::focusWidget() != nullptr; }));
        controller.events.clear();
    }

    template <typename T> T* child(const char* name) {
        return interface->widget()->findChild<T*>(QString::fromLatin1(name));
    }

    QtMainLoop loop;
    RecordingController controller;
    int quits = 0;
    std::unique_ptr<UiMainInterface> interface;
};

TEST_F(MainInterface, StartsHiddenWithWhatOnlySomeStatesNeedHidden) {
    EXPECT_FALSE(interface->window().isVisible());
    EXPECT_EQ(interface->window().title(), "Brimlow");
    EXPECT_FALSE(interface->exclaimBtn().isHidden());
    EXPECT_TRUE(interface->movedLbl().isHidden());
    EXPECT_TRUE(interface->resumeBtn().isHidden());
    EXPECT_TRUE(interface->batteryNoteLabel().isHidden());
    EXPECT_TRUE(interface->shortcutNoteLabel().isHidden());
    EXPECT_TRUE(interface->resumeItem().isHidden());
    EXPECT_FALSE(interface->stateLabel().isHidden());
    EXPECT_EQ(interface->workHoursCheckBox().state(), 0);
    EXPECT_EQ(interface->pauseOnBatteryCheckBox().state(), 0);
    EXPECT_EQ(interface->pauseUntilTomorrowItem().title(), "Pause until tomorrow");
    EXPECT_FALSE(interface->idleDurationLabel().isHidden());
    EXPECT_FALSE(interface->appRunningCombo().isHidden());
    EXPECT_FALSE(interface->hideIconCheckBox().isHidden());
    EXPECT_EQ(interface->hideIconCheckBox().state(), 0);
    EXPECT_TRUE(interface->appRunningCombo().items().empty());
    EXPECT_TRUE(child<QComboBox>("appRunningCombo")->isEditable());
    EXPECT_FALSE(child<QPushButton>("exclaimBtn")->icon().isNull());
    auto* menu = child<QMenu>("mnu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(shownTitles(menu),
              (QStringList{"Preferences\u2026", "Pause", "Keep active for", "Quit Brimlow"}));
}

TEST_F(MainInterface, TheStepperKeepsItsBoundsAndSteps) {
    platform::Stepper& stepper = interface->idleStepper();
    stepper.setIntValue(1);
    EXPECT_EQ(stepper.intValue(), 15);
    stepper.setIntValue(99999);
    EXPECT_EQ(stepper.intValue(), 3600);
    EXPECT_EQ(stepper.stringValue(), "3600");
    stepper.setIntValue(60);
    EXPECT_EQ(stepper.doubleValue(), 60.0);
    auto* spin = child<QSpinBox>("idleStepper");
    spin->stepBy(1);
    EXPECT_EQ(stepper.intValue(), 75);
}

// Like the desktop's controls: the program's own changes send no action, the user's do.
TEST_F(MainInterface, OnlyTheUsersChangesReachTheController) {
    interface->idleStepper().setIntValue(120);
    interface->hideIconCheckBox().setState(1);
    interface->appRunningCombo().setStringValue("Mail");
    interface->appRunningCombo().addItems({"Mail", "Notes"});
    interface->appRunningCombo().removeAllItems();
    EXPECT_TRUE(controller.events.empty()) << ::testing::PrintToString(controller.events);

    QTest::keyClick(child<QSpinBox>("idleStepper"), Qt::Key_Up);
    QTest::mouseClick(child<QCheckBox>("hideIconCheckBox"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>("exclaimBtn"), Qt::LeftButton);
    interface->resumeBtn().setHidden(false);
    QTest::mouseClick(child<QPushButton>("resumeBtn"), Qt::LeftButton);
    EXPECT_EQ(controller.events,
              (std::vector<std::string>{"stepperChanged 135", "hideIconChecked 0",
                                        "exclaimBtnPressed", "resumeBtnPressed"}));
}

// The window keeps its size to its controls: a note as long as the desktop's reasons wraps into
// lines of that width instead of widening it.
TEST_F(MainInterface, ALongNoteWrapsWithinTheWindow) {
    const std::string reason =
        "This desktop offers no global shortcut to programs; bind the command brimlow toggle in "
        "its keyboard settings.";
    showWindow();
    QWidget* window = interface->widget();
    const int width = window->width();
    const std::vector<std::pair<const char*, platform::TextField*>> notes{
        {"batteryNoteLabel", &interface->batteryNoteLabel()},
        {"shortcutNoteLabel", &interface->shortcutNoteLabel()}};
    for (const auto& [name, note] : notes) {
        auto* label = child<QLabel>(name);
        ASSERT_NE(label, nullptr) << name;
        note->setStringValue(reason);
        note->setHidden(false);
        EXPECT_TRUE(runEventsUntil([&] { return label->isVisible(); })) << name;
        runEventsFor(std::chrono::milliseconds(100));
        EXPECT_EQ(window->width(), width) << name;
        EXPECT_GE(label->height(), 2 * label->fontMetrics().height()) << name;
        note->setHidden(true);
    }
}

TEST_F(MainInterface, TheComboSendsOneActionPerReturnOrPick) {
    platform::ComboBox& combo = interface->appRunningCombo();
    auto* box = child<QComboBox>("appRunningCombo");
    combo.addItems({"firefox", "thunderbird"});
    // Suggestions never replace what the field shows.
    EXPECT_EQ(combo.stringValue(), "");
    EXPECT_EQ(combo.items(), (std::vector<std::string>{"firefox", "thunderbird"}));

    // Keys go to the combo box, the focus widget, as the user's do.
    // A name that is not in the list.
    QTest::keyClicks(box, "gimp");
    QTest::keyClick(box, Qt::Key_Return);
    // A name that is: the combo box would report this Return a second time.
    box->lineEdit()->clear();
    QTest::keyClicks(box, "thunderbird");
    QTest::keyClick(box, Qt::Key_Return);
    // Picked from the list.
    box->showPopup();
    QAbstractItemView* list = box->view();
    const QPoint first = list->visualRect(list->model()->index(0, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first);
    EXPECT_EQ(controller.events, (std::vector<std::string>{"appRunningComboEdited gimp",
                                                           "appRunningComboEdited thunderbird",
                                                           "appRunningComboEdited firefox"}));
    EXPECT_EQ(box->count(), 2) << "a typed name must not join the list";

    combo.setStringValue("Notes");
    combo.removeAllItems();
    EXPECT_EQ(combo.stringValue(), "Notes");
    EXPECT_TRUE(combo.items().empty());
}

TEST_F(MainInterface, TheWindowTellsItsControllerAroundShowingAndClosing) {
    platform::Window& window = interface->window();
    window.makeKeyAndOrderFront();
    EXPECT_TRUE(window.isVisible());
    window.makeKeyAndOrderFront();
    EXPECT_EQ(controller.events, std::vector<std::string>{"viewWillAppear"});

    controller.events.clear();
    interface->widget()->close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(controller.events,
              (std::vector<std::string>{"viewWillDisappear", "viewDidDisappear"}));

    // Closing a window that is not on screen is no disappearance.
    controller.events.clear();
    interface->widget()->close();
    EXPECT_TRUE(controller.events.empty());

    window.setTitle("Brimlow 2.1");
    EXPECT_EQ(interface->widget()->windowTitle(), "Brimlow 2.1");
    EXPECT_EQ(window.title(), "Brimlow 2.1");
}

TEST_F(MainInterface, TheFirstResponderGetsTheFocusWhenTheWindowShows) {
    interface->window().makeFirstResponder(interface->appRunningCombo());
    interface->window().makeKeyAndOrderFront();
    ASSERT_TRUE(runEventsUntil([] { return QApplication::focusWidget() != nullptr; }));
    QWidget* focused = QApplication::focusWidget();
    auto* combo = child<QComboBox>("appRunningCombo");
    EXPECT_TRUE(focused == combo || focused == combo->lineEdit());
}

// Menu actions wait their turn in the main queue.
TEST_F(MainInterface, TheMenuOpensThePreferencesAndQuits) {
    child<QAction>("actionPreferences")->trigger();
    EXPECT_TRUE(controller.events.empty());
    ASSERT_TRUE(runEventsUntil([&] { return !controller.events.empty(); }));
    EXPECT_EQ(controller.events, std::vector<std::string>{"showprefWindow"});

    child<QAction>("actionQuit")->trigger();
    EXPECT_EQ(quits, 0);
    ASSERT_TRUE(runEventsUntil([&] { return quits == 1; }));
}

// Each waits its turn in the main queue, as Preferences does.
TEST_F(MainInterface, EachPauseAndKeepActiveItemSendsItsCommand) {
    const std::vector<std::pair<QStringList, MenuCommand>> items{
        {{"Pause", "Pause for 30 minutes"}, MenuCommand::pause30Minutes},
        {{"Pause", "Pause for 1 hour"}, MenuCommand::pause1Hour},
        {{"Pause", "Pause for 2 hours"}, MenuCommand::pause2Hours},
        {{"Pause", "Pause until tomorrow"}, MenuCommand::pauseUntilTomorrow},
        {{"Pause", "Pause until resumed"}, MenuCommand::pauseUntilResumed},
        {{"Keep active for", "1 hour"}, MenuCommand::keepActive1Hour},
        {{"Keep active for", "2 hours"}, MenuCommand::keepActive2Hours},
        {{"Keep active for", "4 hours"}, MenuCommand::keepActive4Hours},
        {{"Resume"}, MenuCommand::resume},
    };
    for (const auto& [path, command] : items) {
        const std::string where = path.join(" > ").toStdString();
        QAction* item = menuItem(child<QMenu>("mnu"), path);
        ASSERT_NE(item, nullptr) << where;
        controller.events.clear();
        item->trigger();
        EXPECT_TRUE(controller.events.empty()) << where;
        ASSERT_TRUE(runEventsUntil([&] { return !controller.events.empty(); })) << where;
        EXPECT_EQ(controller.events,
                  std::vector<std::string>{"menuCommandChosen " + std::to_string(int(command))})
            << where;
    }
}

TEST_F(MainInterface, TheStatusMenuOpensWithTheTitlesTheControllerSetsAsItOpens) {
    auto* menu = child<QMenu>("mnu");
    controller.onStatusMenuWillOpen = [&] {
        controller.events.push_back(menu->isVisible() ? "menu shown" : "menu not shown yet");
        interface->pauseUntilTomorrowItem().setTitle("Pause until Monday 09:00");
        interface->resumeItem().setTitle("Resume (paused until 10:30)");
        interface->resumeItem().setHidden(false);
    };
    menu->popup(QPoint(0, 0));
    EXPECT_EQ(controller.events,
              (std::vector<std::string>{"statusMenuWillOpen", "menu not shown yet"}));
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(shownTitles(menu), (QStringList{"Preferences\u2026", "Pause", "Keep active for",
                                              "Resume (paused until 10:30)", "Quit Brimlow"}));
    EXPECT_EQ(shownTitles(menuItem(menu, {"Pause"})->menu()),
              (QStringList{"Pause for 30 minutes", "Pause for 1 hour", "Pause for 2 hours",
                           "Pause until Monday 09:00", "Pause until resumed"}));
    menu->hide();
}

TEST_F(MainInterface, TheProgramsTimesShowIn24HoursClampedToTheDayAndSendNothing) {
    struct Case {
        int set;
        int read;
        const char* shown;
    };
    const std::vector<Case> cases{
        {570, 570, "09:30"}, {1230, 1230, "20:30"}, {0, 0, "00:00"},       {1439, 1439, "23:59"},
        {-1, 0, "00:00"},    {1440, 1439, "23:59"}, {INT_MIN, 0, "00:00"}, {INT_MAX, 1439, "23:59"},
    };
    const std::vector<std::pair<const char*, platform::TimeField*>> fields{
        {"workStartField", &interface->workStartField()},
        {"workEndField", &interface->workEndField()},
    };
    for (const auto& [name, field] : fields) {
        for (const auto& [set, read, shown] : cases) {
            field->setMinuteOfDay(set);
            EXPECT_EQ(field->minuteOfDay(), read) << name << " " << set;
            EXPECT_EQ(child<QTimeEdit>(name)->text(), shown) << name << " " << set;
        }
    }
    EXPECT_TRUE(controller.events.empty()) << ::testing::PrintToString(controller.events);
}

// Not digit by digit, and never lost, however the user leaves the field.
TEST_F(MainInterface, ATypedTimeArrivesOnceTheUserIsDoneWithIt) {
    const std::vector<std::pair<const char*, std::function<void()>>> endings{
        {"Return", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }},
        {"another control taking the focus",
         [this] { child<QCheckBox>("pauseOnBatteryCheckBox")->setFocus(Qt::MouseFocusReason); }},
        {"the window closing", [this] { interface->widget()->close(); }},
    };
    // 10:30 typed over the start or the end of 09:00 to 17:00.
    const std::vector<std::pair<const char*, std::string>> fields{
        {"workStartField", "workHoursEdited 0 0000000 630-1020"},
        {"workEndField", "workHoursEdited 0 0000000 540-630"},
    };
    for (const auto& [name, edited] : fields) {
        for (const auto& [ending, finish] : endings) {
            const std::string where = std::string(name) + ", " + ending;
            interface->workStartField().setMinuteOfDay(540);
            interface->workEndField().setMinuteOfDay(1020);
            showWindow();
            auto* field = child<QTimeEdit>(name);
            field->setFocus(Qt::MouseFocusReason);
            ASSERT_TRUE(runEventsUntil([&] { return QApplication::focusWidget() == field; }))
                << where;
            field->setSelectedSection(QDateTimeEdit::HourSection);
            QTest::keyClicks(field, "1030");
            EXPECT_TRUE(controller.events.empty())
                << where << ": " << ::testing::PrintToString(controller.events);
            finish();
            std::vector<std::string> edits;
            std::copy_if(controller.events.begin(), controller.events.end(),
                         std::back_inserter(edits),
                         [](const std::string& event) { return event.starts_with("workHours"); });
            EXPECT_EQ(edits, std::vector<std::string>{edited}) << where;
        }
    }
}

// A click, the space bar and assistive technology's toggle action each reach the controller
// once, with the box's new state; the toggle action emits no clicked.
TEST_F(MainInterface, EveryCheckBoxSendsEachChangeOfTheUsersOnceAndNoneOfTheProgramsOwn) {
    struct Case {
        const char* name;
        platform::CheckBox& outlet;
        std::string ticked;
        std::string unticked;
    };
    const std::string workHoursUnticked = "workHoursEdited 0 0000000 540-1020";
    const std::vector<Case> boxes{
        {"hideIconCheckBox", interface->hideIconCheckBox(), "hideIconChecked 1",
         "hideIconChecked 0"},
        {"workHoursCheckBox", interface->workHoursCheckBox(), "workHoursEdited 1 0000000 540-1020",
         workHoursUnticked},
        {"sundayCheckBox", interface->workDayCheckBox(0), "workHoursEdited 0 1000000 540-1020",
         workHoursUnticked},
        {"mondayCheckBox", interface->workDayCheckBox(1), "workHoursEdited 0 0100000 540-1020",
         workHoursUnticked},
        {"tuesdayCheckBox", interface->workDayCheckBox(2), "workHoursEdited 0 0010000 540-1020",
         workHoursUnticked},
        {"wednesdayCheckBox", interface->workDayCheckBox(3), "workHoursEdited 0 0001000 540-1020",
         workHoursUnticked},
        {"thursdayCheckBox", interface->workDayCheckBox(4), "workHoursEdited 0 0000100 540-1020",
         workHoursUnticked},
        {"fridayCheckBox", interface->workDayCheckBox(5), "workHoursEdited 0 0000010 540-1020",
         workHoursUnticked},
        {"saturdayCheckBox", interface->workDayCheckBox(6), "workHoursEdited 0 0000001 540-1020",
         workHoursUnticked},
        {"pauseOnBatteryCheckBox", interface->pauseOnBatteryCheckBox(), "pauseOnBatteryChecked 1",
         "pauseOnBatteryChecked 0"},
    };
    const std::vector<std::pair<const char*, std::function<void(QCheckBox*)>>> ways{
        {"a click",
         [](QCheckBox* box) {
             QStyleOptionButton option;
             option.initFrom(box);
             const QRect tick =
                 box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
             QTest::mouseClick(box, Qt::LeftButton, {}, tick.center());
         }},
        {"the space bar", [](QCheckBox* box) { QTest::keyClick(box, Qt::Key_Space); }},
        {"the accessible toggle action",
         [](QCheckBox* box) {
             QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
             ASSERT_NE(accessible, nullptr);
             ASSERT_NE(accessible->actionInterface(), nullptr);
             accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
         }},
    };
    for (const auto& [name, outlet, ticked, unticked] : boxes) {
        auto* box = child<QCheckBox>(name);
        ASSERT_NE(box, nullptr) << name;
        for (const auto& [way, change] : ways) {
            const bool ticking = !box->isChecked();
            controller.events.clear();
            change(box);
            EXPECT_EQ(box->isChecked(), ticking) << name << " by " << way;
            EXPECT_EQ(controller.events, std::vector<std::string>{ticking ? ticked : unticked})
                << name << " by " << way;
        }
        controller.events.clear();
        for (int state : {0, 1, 0}) {
            outlet.setState(state);
            EXPECT_EQ(box->isChecked(), state == 1) << name;
        }
        EXPECT_TRUE(controller.events.empty())
            << name << ": " << ::testing::PrintToString(controller.events);
    }
}

// What a screen reader says for each control.
TEST_F(MainInterface, TheWorkHoursBatteryAndStateControlsHaveAccessibleNames) {
    const std::vector<std::pair<const char*, QString>> names{
        {"workHoursCheckBox", "Only during work hours"},
        {"mondayCheckBox", "Monday"},
        {"tuesdayCheckBox", "Tuesday"},
        {"wednesdayCheckBox", "Wednesday"},
        {"thursdayCheckBox", "Thursday"},
        {"fridayCheckBox", "Friday"},
        {"saturdayCheckBox", "Saturday"},
        {"sundayCheckBox", "Sunday"},
        {"workStartField", "Work hours start"},
        {"workEndField", "Work hours end"},
        {"pauseOnBatteryCheckBox", "Pause while on battery"},
        {"stateLabel", "Brimlow is active."},
        {"resumeBtn", "Resume"},
    };
    for (const auto& [name, expected] : names) {
        auto* widget = child<QWidget>(name);
        ASSERT_NE(widget, nullptr) << name;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(accessible, nullptr) << name;
        EXPECT_EQ(accessible->text(QAccessible::Name), expected) << name;
    }
}

// Tab visits every control once, in the order the window shows them, and comes round again.
TEST_F(MainInterface, TabReachesEveryControlInTheOrderShown) {
    interface->resumeBtn().setHidden(false);
    showWindow();
    child<QSpinBox>("idleStepper")->setFocus(Qt::TabFocusReason);
    QStringList reached{"idleStepper"};
    for (int tab = 0; tab < 40 && !(reached.size() > 1 && reached.last() == "idleStepper"); ++tab) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString name = QApplication::focusWidget()->objectName();
        // A time field takes a Tab per section before it lets the focus go.
        if (reached.last() != name) {
            reached << name;
        }
    }
    EXPECT_EQ(reached,
              (QStringList{"idleStepper", "appRunningCombo", "hideIconCheckBox",
                           "workHoursCheckBox", "mondayCheckBox", "tuesdayCheckBox",
                           "wednesdayCheckBox", "thursdayCheckBox", "fridayCheckBox",
                           "saturdayCheckBox", "sundayCheckBox", "workStartField", "workEndField",
                           "pauseOnBatteryCheckBox", "resumeBtn", "exclaimBtn", "idleStepper"}));
}

} // namespace
} // namespace brimlow::testing

// The main window from the keyboard: Tab through every control with its
// focus showing, Space on a button, and the window's own system menu (how it
// opens, its items and their states, what each does to the frameless window).
#include "app/DocwrightDlg.h"

#include "tests/app/WindowTestWait.h"
#include "ui/controls/SystemMenu.h"
#include "ui/dialogs/AboutDlg.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Id = CDocwrightDlg::ControlId;

// Each test gets its own instance of this fixture, and the window exists only after Open().
// RightClickCaption and Choose dereference it, so Open() must come first. The window dies with the
// fixture unless a test resets it sooner.
class MainWindowKeys : public ::testing::Test {
protected:
    CDocwrightDlg& Open()
    {
        window = std::make_unique<CDocwrightDlg>();
        window->move(40, 30);
        window->show();
        QApplication::setActiveWindow(window.get());
        // Key and focus checks need the active window, so Open waits for activation and not merely
        // for the window to be shown.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }

    // A right click on the caption strip, away from its buttons.
    QMenu* RightClickCaption()
    {
        QTest::mouseClick(window.get(), Qt::RightButton, {}, QPoint(300, 12));
        // SystemMenu() is null while no menu is open, hence the null test before isVisible(). The
        // check is an EXPECT because ASSERT macros return without a value, which a function
        // returning a pointer cannot do; callers test the result instead.
        EXPECT_TRUE(WaitFor([&] { return window->SystemMenu() && window->SystemMenu()->isVisible(); }));
        return window->SystemMenu();
    }

    QAction* Item(QMenu& menu, int id)
    {
        for (QAction* action : menu.actions()) {
            // Separators are skipped first, because an action without data converts to 0 and could
            // pass for an item with that id.
            if (!action->isSeparator() && action->data().toInt() == id)
                return action;
        }
        ADD_FAILURE() << "no item " << id;
        return nullptr;
    }

    // Clicks the item as the user does; the menu closes.
    void Choose(int id)
    {
        QMenu* menu = RightClickCaption();
        // A failed ASSERT leaves Choose only; the calling test runs on to its next statement.
        ASSERT_NE(menu, nullptr);
        QAction* action = Item(*menu, id);
        ASSERT_NE(action, nullptr);
        // The click goes to the item's rectangle within the menu and not to QAction::trigger(), so
        // the menu's own mouse handling is exercised too.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        // Waiting for null matters to the next call: RightClickCaption would otherwise take this
        // menu, still closing, for the one it is about to open.
        EXPECT_TRUE(WaitFor([&] { return window->SystemMenu() == nullptr; }));
    }

    std::unique_ptr<CDocwrightDlg> window;
};

TEST_F(MainWindowKeys, ItemsAndTheirStatesFollowTheWindowsState)
{
    struct Case {
        const char* name;
        bool maximized;
        std::vector<bool> enabled;  // Restore, Move, Size, Minimize, Maximize, Close, About
    };
    const Case cases[] = {
        {"normal", false, {false, true, true, true, true, true, true}},
        {"maximised", true, {true, false, false, true, false, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        if (c.maximized) {
            // Maximising through the caption button takes the route a user takes; the wait follows
            // because the window state may change only after the click returns.
            QTest::mouseClick(window->Control(Id::IDC_MAX), Qt::LeftButton, {}, QPoint(5, 5));
            ASSERT_TRUE(WaitFor([&] { return window->isMaximized(); }));
        }
        QMenu* menu = RightClickCaption();
        ASSERT_NE(menu, nullptr);
        std::vector<std::string> texts;
        std::vector<bool> enabled;
        for (QAction* action : menu->actions()) {
            texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
            // Separators get a "-" in texts but no entry in enabled, so nine actions give nine
            // texts and seven flags, which line up with Case::enabled.
            if (!action->isSeparator())
                enabled.push_back(action->isEnabled());
        }
        EXPECT_EQ(texts, (std::vector<std::string>{"&Restore", "&Move", "&Size", "Mi&nimize", "Ma&ximize", "-",
                                                    "&Close", "-", "&About Orvane Pagewright..."}));
        EXPECT_EQ(enabled, c.enabled);
        // Pins the number itself, so a changed value of IDM_ABOUTBOX fails here even though the
        // lookup by constant would still succeed.
        EXPECT_EQ(Item(*menu, IDM_ABOUTBOX)->data().toInt(), 16);
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return window->SystemMenu() == nullptr; })) << "Esc closes the menu";
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->isMaximized(), c.maximized);
        // Destroys this case's window before the next one is built. Open() alone would construct
        // the new window first and only then release the old one, leaving two alive for a moment.
        window.reset();
    }
}

TEST_F(MainWindowKeys, AMinimisedWindowOffersRestoreAndMaximizeOnly)
{
    // The states are computed from the flags alone, so no window is opened here. Adding
    // WindowMaximized to a minimised window clears just the last flag: Maximize is no longer
    // offered.
    EXPECT_EQ(SystemMenuStatesOf(Qt::WindowMinimized), (SystemMenuStates{true, false, false, false, true}));
    EXPECT_EQ(SystemMenuStatesOf(Qt::WindowMinimized | Qt::WindowMaximized),
              (SystemMenuStates{true, false, false, false, false}));
}

TEST_F(MainWindowKeys, AltSpaceOpensItAndAboutRunsANewModalBox)
{
    Open();
    // The key is sent to the file list, not to the window, so the shortcut has to work while a
    // child control receives the keys.
    QTest::keyClick(window->Control(Id::IDC_FILE_LIST), Qt::Key_Space, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([&] { return window->SystemMenu() && window->SystemMenu()->isVisible(); }));
    QMenu* menu = window->SystemMenu();
    EXPECT_EQ(menu->pos(), window->mapToGlobal(QPoint(0, 29)));
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(WaitFor([&] { return window->SystemMenu() == nullptr; }));

    // The system menu's About runs a new modal box, which Enter closes; the
    // Help menu's window stays hidden.
    const QList<CAboutDlg*> abouts = window->findChildren<CAboutDlg*>();
    // The one box found before the command is the Help menu's. It serves below to tell the new
    // modal box apart and to show that none is left over.
    ASSERT_EQ(abouts.size(), 1);
    bool modalSeen = false;
    QTimer poll;
    poll.setInterval(10);
    // A modal box runs its own event loop and holds up the code that started it, so the key that
    // closes it must come from a timer, which still fires inside that loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (about && about != abouts.front() && !modalSeen) {
            // Set before the key is sent, so a timeout that arrives while the box is closing does
            // not send Enter a second time.
            modalSeen = true;
            QTest::keyClick(about, Qt::Key_Return);
        }
    });
    poll.start();
    Choose(IDM_ABOUTBOX);
    EXPECT_TRUE(WaitFor([&] { return modalSeen && !QApplication::activeModalWidget(); }));
    poll.stop();
    EXPECT_FALSE(abouts.front()->isVisible());
    EXPECT_EQ(window->findChildren<CAboutDlg*>(), abouts) << "the modal box lived for its run only";

    // Enter closes the Help menu's About as Esc does.
    window->Help().OnAbout();
    ASSERT_TRUE(abouts.front()->isVisible());
    // Key_Enter is the keypad's key; the modal box above was closed with Key_Return, so both are
    // covered.
    QTest::keyClick(abouts.front(), Qt::Key_Enter);
    EXPECT_FALSE(abouts.front()->isVisible());
}

TEST_F(MainWindowKeys, MaximizeRestoreMinimizeAndCloseDoWhatTheCaptionButtonsDo)
{
    Open();
    Choose(SC_MAXIMIZE);
    ASSERT_TRUE(WaitFor([&] { return window->isMaximized(); }));
    // The two caption buttons swap places with the state: just one of them is hidden at a time.
    EXPECT_TRUE(window->Control(Id::IDC_MAX)->isHidden());
    EXPECT_FALSE(window->Control(Id::IDC_RESTORE)->isHidden());

    Choose(SC_RESTORE);
    ASSERT_TRUE(WaitFor([&] { return !window->isMaximized(); }));
    EXPECT_FALSE(window->Control(Id::IDC_MAX)->isHidden());
    EXPECT_TRUE(window->Control(Id::IDC_RESTORE)->isHidden());

    Choose(SC_MINIMIZE);
    EXPECT_TRUE(WaitFor([&] { return window->isMinimized(); }));
    // Brings the window back, since Choose(SC_CLOSE) needs a caption to click on.
    window->showNormal();
    ASSERT_TRUE(WaitFor([&] { return !window->isMinimized(); }));

    Choose(SC_CLOSE);
    EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }));
}

TEST_F(MainWindowKeys, MoveAndSizeFollowTheArrowsEnterKeepsAndEscPutsBack)
{
    Open();
    const QPoint start = window->pos();
    const QSize size = window->size();

    Choose(SC_MOVE);
    ASSERT_TRUE(window->IsKeyboardFrameModeActive());
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Down})
        QTest::keyClick(window.get(), key);
    // Each arrow press moves by 8 pixels: two to the right and one down give (16, 8).
    EXPECT_EQ(window->pos(), start + QPoint(16, 8));
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_FALSE(window->IsKeyboardFrameModeActive());
    EXPECT_EQ(window->pos(), start + QPoint(16, 8));

    Choose(SC_MOVE);
    QTest::keyClick(window.get(), Qt::Key_Left);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->IsKeyboardFrameModeActive());
    // Esc returns to where this move began, not to the position at start-up: Left takes x from 16
    // to 8, and Esc makes it 16 again.
    EXPECT_EQ(window->pos(), start + QPoint(16, 8)) << "Esc puts the window back";

    Choose(SC_SIZE);
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_Down})
        QTest::keyClick(window.get(), key);
    // Sizing uses the same step of 8: one Right widens by 8, two Downs add 16 to the height.
    EXPECT_EQ(window->size(), size + QSize(8, 16));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(window->size(), size);

    // Never smaller than the window's minimum.
    Choose(SC_SIZE);
    QTest::keyClick(window.get(), Qt::Key_Left);
    QTest::keyClick(window.get(), Qt::Key_Up);
    // One press each way is enough to reach the minimum, so the starting size lies no more than 8
    // pixels above it in either direction.
    EXPECT_EQ(window->size(), window->minimumSize());
    QTest::keyClick(window.get(), Qt::Key_Enter);
    EXPECT_FALSE(window->IsKeyboardFrameModeActive());
    EXPECT_TRUE(window->isVisible()) << "keys of the mode reach no control";
}

TEST_F(MainWindowKeys, TabFromStartUpVisitsEveryControlInReadingOrder)
{
    Open();
    ASSERT_EQ(QApplication::focusWidget(), window->Control(Id::IDC_ADD));
    std::vector<std::string> names;
    QWidget* start = QApplication::focusWidget();
    // The bound ends the loop should Tab never lead back to the start.
    for (int i = 0; i < 60; ++i) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused, Qt::Key_Tab);
        QWidget* next = QApplication::focusWidget();
        // Coming back to the first control ends the round before its name is stored, which is why
        // Add is not in the expected list.
        if (next == start || next == nullptr)
            break;
        names.push_back(next->objectName().toStdString());
    }
    // The list is empty: what needs a file is disabled and passed over.
    const std::vector<std::string> expected = {
        "999",                   // the list
        "1015",                  // apply to all
        "1020", "1021", "1022",  // the output folder, Open, Browse
        "1137",                  // the area tools' help
        "1007", "1008", "1009", "1010",  // the caption's Help, minimise, maximise, close
    };
    EXPECT_EQ(names, expected);
}

// Space on a focused button does what its click does; Enter and the keypad's
// Enter only take the focus to the file list.
TEST_F(MainWindowKeys, SpaceOnAFocusedButtonDoesWhatItsClickDoesAndEnterDoesNot)
{
    Open();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QWidget* maximize = window->Control(Id::IDC_MAX);
        // Focus is set anew for each key, because the previous Enter moved it to the file list.
        maximize->setFocus(Qt::TabFocusReason);
        QTest::keyClick(maximize, key);
        EXPECT_FALSE(window->isMaximized()) << key;
        EXPECT_TRUE(window->Control(Id::IDC_FILE_LIST)->hasFocus()) << key;
    }
    for (Qt::Key key : {Qt::Key_Space}) {
        QWidget* maximize = window->Control(Id::IDC_MAX);
        maximize->setFocus(Qt::TabFocusReason);
        QTest::keyClick(maximize, key);
        EXPECT_TRUE(WaitFor([&] { return window->isMaximized(); })) << key;
        QWidget* restore = window->Control(Id::IDC_RESTORE);
        EXPECT_FALSE(restore->isHidden()) << key;
        // Maximising hid the button that had the focus, so the way back is tested on the Restore
        // button that replaced it.
        restore->setFocus(Qt::TabFocusReason);
        QTest::keyClick(restore, key);
        EXPECT_TRUE(WaitFor([&] { return !window->isMaximized(); })) << key;
    }
    // Enter elsewhere still closes nothing.
    QTest::keyClick(window->Control(Id::IDC_FOLDER_EDIT), Qt::Key_Return);
    EXPECT_TRUE(window->isVisible());
}

}  // namespace

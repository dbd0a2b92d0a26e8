// The main window's edits ended by what the user does next, run the same on
// the offscreen platform and on an X display without a window manager: the
// window is shown and made active as a desktop makes a new window active,
// never marked active by the test, so a window left without the keyboard
// shows. Boxes are answered by the test once they are up.
#pragma once

#include "app/DocwrightDlg.h"
#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"
#include "tests/app/ModalAnswerer.h"
#include "tests/app/WindowTestWait.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/ListCtrlEx.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

class MainWindowEditing : public ::testing::Test {
protected:
    using Id = CDocwrightDlg::ControlId;

    void TearDown() override
    {
        window.reset();
        QCoreApplication::processEvents();
    }

    CDocwrightDlg& Open()
    {
        window = std::make_unique<CDocwrightDlg>();
        window->show();
        window->activateWindow();
        // Typing and clicks reach the edits only once the window has the
        // keyboard; on a busy machine that can take longer than Qt's own
        // wait allows.
        EXPECT_TRUE(WaitFor([&] { return window->isActiveWindow(); }));
        return *window;
    }
    template <class T = QWidget>
    T* Get(int id) const
    {
        return qobject_cast<T*>(window->Control(id));
    }
    QLineEdit* RangeEdit() const { return Get<QLineEdit>(Id::IDC_RANGE_EDIT); }
    void Click(int id) { QTest::mouseClick(Get(id), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }
    // Column 3 of the first row: the page count, or "Part" for a range.
    QString PagesCell() const
    {
        const QTableWidgetItem* item = window->FileList().item(0, 3);
        return item ? item->text() : QString();
    }
    // Imports a file of this many pages as "Add" does; its row is selected.
    void Import(int pages)
    {
        const auto path = dir / ("doc" + std::to_string(++made) + ".pdf");
        pwtest::PdfBuilder pdf;
        for (int page = 1; page <= pages; ++page)
            pdf.AddPage().Text(72, 100, "Words on page " + std::to_string(page));
        pdf.Save(path);
        window->ImportFiles({QString::fromStdString(path.string())});
    }
    // Clicks into the range's edit and types over what it holds.
    void TypeRange(const QString& range)
    {
        QTest::mouseClick(RangeEdit(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        RangeEdit()->selectAll();
        QTest::keyClicks(RangeEdit(), range);
    }
    // Enter ends the typing of an invalid range: its box comes, and `answer`
    // ends it.
    void EndTypingAndAnswer(ModalAnswerer& answerer, int boxesBefore)
    {
        QTest::keyClick(RangeEdit(), Qt::Key_Return);
        ASSERT_TRUE(WaitFor([&] { return answerer.answered == boxesBefore + 1 && !QApplication::activeModalWidget(); }));
    }

    // The invalid range's box, answered by the keyboard or the mouse. OK
    // goes back to the typing in a window that has the keyboard again, so
    // that a click anywhere else ends the typing and asks once more; Cancel
    // gives all pages, and the window has the keyboard again as well.
    void TheRangeBoxLeadsBackToTheWindow()
    {
        Open();
        Import(2);
        struct Case {
            const char* how;
            std::function<void(QMessageBox&)> answer;
            bool ok;
        };
        const Case cases[] = {
            {"OK by the keyboard", [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, true},
            {"OK by the mouse",
             [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Ok), Qt::LeftButton); }, true},
            {"Cancel by the mouse",
             [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::Cancel), Qt::LeftButton); }, false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.how);
            TypeRange("9-1");
            ASSERT_TRUE(Get(Id::IDC_INVALID)->isVisible());
            // The first box is answered as the case says, a second one by
            // Cancel.
            ModalAnswerer answerer([&](QWidget& modal) {
                auto* box = qobject_cast<QMessageBox*>(&modal);
                ASSERT_NE(box, nullptr) << modal.metaObject()->className();
                EXPECT_EQ(box->windowTitle(), "Error");
                if (answerer.answered == 1)
                    c.answer(*box);
                else
                    QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
            });
            EndTypingAndAnswer(answerer, 0);
            ASSERT_TRUE(WaitFor([&] { return window->isActiveWindow(); })) << "the window has the keyboard again";
            if (c.ok) {
                ASSERT_TRUE(WaitFor([&] { return RangeEdit()->hasFocus(); })) << "the range is typed again";
                EXPECT_EQ(RangeEdit()->text(), "9-1");
                EXPECT_EQ(window->Documents().FindByIndex(1)->pageRangeText, L"All Pages");
                // The press on Add only ends the typing: no file dialog.
                Click(Id::IDC_ADD);
                ASSERT_TRUE(WaitFor([&] { return answerer.answered == 2 && !QApplication::activeModalWidget(); }))
                    << "a click elsewhere brings the box again";
                // The window is given the keyboard back once the box has
                // gone, which the display does in its own time: the next
                // case types only once it has.
                ASSERT_TRUE(WaitFor([&] { return window->isActiveWindow(); }))
                    << "the window has the keyboard again after the second box";
            }
            EXPECT_TRUE(RangeEdit()->text().isEmpty());
            EXPECT_TRUE(Get<CRadioButton>(Id::IDC_ALL_PAGES)->IsChecked());
            EXPECT_FALSE(Get(Id::IDC_INVALID)->isVisible());
            EXPECT_EQ(PagesCell(), "2");
            EXPECT_EQ(window->Documents().FindByIndex(1)->pageRangeText, L"All Pages");
            EXPECT_EQ(window->FileList().rowCount(), 1);
        }
    }

    // The window closed from outside (the window manager's close box,
    // Alt+F4) while the range typed is invalid, before its box and after OK
    // on it: the program ends as with a valid range, asking nothing. As in
    // the program, the application's loop runs until its last window has
    // gone; a box over no window would leave it running with nothing on
    // screen, so the test answers such a box and ends the loop itself.
    void ACloseWhileTheRangeIsInvalidEndsTheProgram()
    {
        for (const bool boxFirst : {false, true}) {
            SCOPED_TRACE(boxFirst ? "after OK on the range's box" : "while the range is typed");
            Open();
            Import(2);
            TypeRange("9-1");
            if (boxFirst) {
                BoxSeen seen;
                ModalAnswerer ok(PressBox(seen, QMessageBox::Ok));
                EndTypingAndAnswer(ok, 0);
                ASSERT_TRUE(WaitFor([&] { return RangeEdit()->hasFocus(); }));
            }
            ASSERT_TRUE(Get(Id::IDC_INVALID)->isVisible());
            bool boxOverNoWindow = false;
            ModalAnswerer answerer([&](QWidget& modal) {
                boxOverNoWindow = !window->isVisible();
                if (auto* box = qobject_cast<QMessageBox*>(&modal))
                    box->button(QMessageBox::Ok)->click();
                if (boxOverNoWindow)
                    QApplication::quit();
            });
            QTimer::singleShot(0, window.get(), [this] { window->windowHandle()->close(); });
            const bool ended = RunProgramLoop();
            EXPECT_FALSE(boxOverNoWindow) << "a box came over no window, and the program ran on without one";
            EXPECT_EQ(answerer.answered, 0) << "closing asks nothing";
            EXPECT_TRUE(ended) << "the program ends";
            EXPECT_FALSE(window->isVisible());
        }
    }

    pwtest::TempDir dir;
    int made = 0;
    std::unique_ptr<CDocwrightDlg> window;
};

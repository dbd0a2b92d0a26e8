// The window's edits on the offscreen platform: the invalid range's box and a
// close while the range is invalid, and a page number or range typed just
// before a button, which the buttons' command must find taken. The buttons
// take no focus, so nothing else ends the typing before they act.
#include "tests/app/EditingTestSupport.h"
#include "tests/app/MainWindowPreviewSupport.h"

#include <QAbstractButton>

#include <string>

namespace {

TEST_F(MainWindowEditing, TheRangeBoxLeadsBackToTheWindow)
{
    TheRangeBoxLeadsBackToTheWindow();
}

TEST_F(MainWindowEditing, ACloseWhileTheRangeIsInvalidEndsTheProgram)
{
    ACloseWhileTheRangeIsInvalidEndsTheProgram();
}

// What a button does starts from what was typed: a page number typed without
// Enter is gone to first (Next goes on from it, a zoom keeps it in view), a
// range typed is the row's range; by the mouse and without the pointer (the
// keyboard, an assistive tool) alike. Only what was typed counts: a button
// pressed while the page box merely has the focus goes on from the view.
TEST_F(MainWindowEditing, WhateverButtonIsPressedWhatWasTypedIsTakenFirst)
{
    Open();
    previewtest::WritePages(dir / "sixty.pdf", 60);
    previewtest::AddAndShow(*window, dir / "sixty.pdf");
    auto* pageBox = Get<QLineEdit>(Id::IDC_PAGE_EDIT);
    const auto pageShown = [pageBox] {
        // The page reports of the last render have arrived.
        QTest::qWait(0);
        QCoreApplication::processEvents();
        return pageBox->text().toStdString();
    };
    const auto mouse = [this](int id) { return [this, id] { Click(id); }; };
    const auto keyless = [this](int id) { return [this, id] { Get<QAbstractButton>(id)->click(); }; };
    struct Case {
        const char* what;
        int edit;
        QString typed;  // empty: the edit only gets the focus
        std::function<void()> press;
        std::string page;   // the page box afterwards
        std::string pages;  // column 3 of the row afterwards
    };
    const Case cases[] = {
        {"a page, then Next", Id::IDC_PAGE_EDIT, "50", mouse(Id::IDC_NEXT), "51", "60"},
        {"a page, then Prev", Id::IDC_PAGE_EDIT, "50", mouse(Id::IDC_PREV), "49", "60"},
        {"a page, then In", Id::IDC_PAGE_EDIT, "50", mouse(Id::IDC_ZOOM_IN), "50", "60"},
        {"a page, then Next without the pointer", Id::IDC_PAGE_EDIT, "50", keyless(Id::IDC_NEXT), "51", "60"},
        {"the page box only focused, then Next", Id::IDC_PAGE_EDIT, "", mouse(Id::IDC_NEXT), "11", "60"},
        {"a range, then Next", Id::IDC_RANGE_EDIT, "2-3", mouse(Id::IDC_NEXT), "11", "Part"},
        {"a range, then Draw Image", Id::IDC_RANGE_EDIT, "4", mouse(Id::IDC_DRAW_IMAGE), "10", "Part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->PreviewHosting().GoToPage(10);
        ASSERT_EQ(pageShown(), "10");
        auto* edit = Get<QLineEdit>(c.edit);
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(edit->hasFocus());
        if (!c.typed.isEmpty()) {
            edit->selectAll();
            QTest::keyClicks(edit, c.typed);
        }
        c.press();
        EXPECT_EQ(pageShown(), c.page);
        EXPECT_EQ(PagesCell().toStdString(), c.pages);
        if (c.edit == Id::IDC_RANGE_EDIT) {
            EXPECT_EQ(window->Documents().FindByIndex(1)->pageRangeText, c.typed.toStdWString());
        }
    }
}

}  // namespace

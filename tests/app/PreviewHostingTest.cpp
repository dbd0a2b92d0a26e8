// The preview hosting on its own, without the main window: the fit of a shown
// document, the page number and count, the PreviewHost calls that go to the
// window's state and to the area tools, rotation held while converting, and
// the view mapping the area services answer through it.
#include "tests/app/ControllerRig.h"

#include "tests/support/TempDir.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using controllertest::Rig;
using controllertest::WritePages;

namespace {

class PreviewHostingTest : public ::testing::Test {
protected:
    void SetUp() override { WritePages(dir / "three.pdf", 3); }

    pwtest::TempDir dir;
};

TEST_F(PreviewHostingTest, FitsTheWidthBesideTheVerticalBarAndShowsTheCount)
{
    Rig rig;
    rig.Show(dir / "three.pdf", 3);
    const int thickness = rig.vScroll->width();
    // Three Letter pages are taller than the view: the vertical bar takes its
    // room from the width, and no horizontal bar is needed.
    EXPECT_FALSE(rig.vScroll->isHidden());
    EXPECT_TRUE(rig.hScroll->isHidden());
    EXPECT_EQ(rig.hosting.ViewArea(), QRect(10, 10, 500 - thickness, 400));
    EXPECT_EQ(rig.preview->geometry(), rig.hosting.ViewArea());
    EXPECT_EQ(rig.vScroll->geometry(), QRect(10 + 500 - thickness, 10, thickness, 400));
    EXPECT_EQ(rig.pageCount->text(), QStringLiteral("3"));
    EXPECT_EQ(rig.hosting.GetPageCount(), 3);
    // The page report comes after the render.
    QTRY_COMPARE_WITH_TIMEOUT(rig.pageEdit->text(), QStringLiteral("1"), 120000);

    rig.hosting.GoToPage(-1);
    QTRY_COMPARE_WITH_TIMEOUT(rig.pageEdit->text(), QStringLiteral("2"), 120000);

    rig.hosting.HidePreviewScrollBars();
    EXPECT_TRUE(rig.vScroll->isHidden());
    EXPECT_EQ(rig.hosting.ViewArea(), QRect(10, 10, 500, 400));
    EXPECT_TRUE(rig.pageCount->text().isEmpty());
}

TEST_F(PreviewHostingTest, AnswersThePreviewFromTheWindowAndTheTools)
{
    Rig rig;
    CDocumentItem& item = rig.Show(dir / "three.pdf", 3);
    PreviewHost& host = rig.hosting;

    EXPECT_FALSE(host.IsListEmpty());
    rig.listEmpty = true;
    EXPECT_TRUE(host.IsListEmpty());
    rig.nothingConvertible = true;
    EXPECT_TRUE(host.IsNothingConvertible());
    host.FocusFileList();
    EXPECT_EQ(rig.fileListFocused, 1);
    EXPECT_TRUE(host.IsDocumentShown());
    EXPECT_EQ(host.ShownPageCount(), 3);

    // Area commands reach the tools: the mode's button is pressed, and the
    // automatic detection follows the menu.
    host.SetEditMode(EDITMODE_IMAGE_AREA);
    EXPECT_TRUE(rig.buttons[CDocwrightDlg::IDC_DRAW_IMAGE]->IsChecked());
    EXPECT_FALSE(rig.buttons[CDocwrightDlg::IDC_DRAW_TABLE]->IsChecked());
    host.SetAutoDetection(false);
    EXPECT_EQ(item.autoDetect, 0);
    EXPECT_FALSE(host.IsShownAutoDetectOn());
    host.SetAutoDetection(true);
    EXPECT_TRUE(host.IsShownAutoDetectOn());

    // While converting, the preview must leave areas and rotations alone.
    EXPECT_FALSE(host.IsAreaEditingLocked());
    rig.converting = true;
    EXPECT_TRUE(host.IsAreaEditingLocked());
    host.SetAutoDetection(false);
    EXPECT_EQ(item.autoDetect, 1);
}

TEST_F(PreviewHostingTest, TurnsThePageAtTheCentreOnlyWhileNotConverting)
{
    struct Case {
        const char* name;
        bool converting;
        std::function<void(Rig&)> turn;
        int rotation;
    };
    const Case cases[] = {
        {"left", false, [](Rig& rig) { rig.hosting.RotatePage(90); }, 90},
        {"right", false, [](Rig& rig) { rig.hosting.RotatePage(-90); }, 270},
        {"right button", false, [](Rig& rig) { rig.hosting.RotateCurrentPage(false); }, 270},
        {"while converting", true, [](Rig& rig) { rig.hosting.RotatePage(90); }, 0},
    };
    for (const Case& c : cases) {
        Rig rig;
        CDocumentItem& item = rig.Show(dir / "three.pdf", 3);
        rig.converting = c.converting;
        c.turn(rig);
        EXPECT_EQ(item.pageRotations[0], c.rotation) << c.name;
        EXPECT_EQ(item.pageRotations[1], 0) << c.name;
    }
}

TEST_F(PreviewHostingTest, MapsTheViewForTheAreaServices)
{
    Rig rig;
    rig.Show(dir / "three.pdf", 3);
    AreaEditorHost& services = rig.services;
    for (int page : {1, 2}) {
        const QPoint view = services.PageToView(QPointF(100, 200), page);
        EXPECT_EQ(view, rig.hosting.PageToView(QPointF(100, 200), page));
        EXPECT_EQ(services.PageAtPoint(view), page);
        const QPointF back = services.ViewToPage(view, page);
        EXPECT_NEAR(back.x(), 100, 1.5);
        EXPECT_NEAR(back.y(), 200, 1.5);
    }

    // With nothing shown every answer is empty.
    rig.services.SetDocument(nullptr);
    EXPECT_EQ(services.PageAtPoint(QPoint(20, 20)), 0);
    EXPECT_EQ(services.ViewToPage(QPoint(20, 20), 1), QPointF());
    EXPECT_EQ(rig.hosting.GetPageCount(), 0);
    EXPECT_FALSE(rig.hosting.IsDocumentShown());
}

}  // namespace

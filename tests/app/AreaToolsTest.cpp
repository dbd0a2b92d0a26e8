// The area tools on their own, without the main window: the buttons the
// editor names, the pressed mode button, the tool buttons' clicks, and the
// area commands held while converting.
#include "tests/app/ControllerRig.h"

#include "tests/support/TempDir.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using controllertest::Rig;
using controllertest::WritePages;

namespace {

// A table area over the top of page 1 of the shown document.
PageArea* AddTableArea(Rig& rig)
{
    // Rig::Show has to run before this, as it sets the document the area is added to.
    auto made = rig.services.NewPageArea();
    made->x = 40, made->y = 30, made->width = 300, made->height = 100, made->page = 1;
    return rig.services.AddPageArea(std::move(made));
}

TEST(AreaToolsTest, GreysAndShowsTheButtonsTheEditorNames)
{
    struct Case {
        AreaToolId tool;
        int id;
    };
    // The rig also makes an IDC_AREA_HELP button, which has no entry here and so is not checked.
    const Case cases[] = {
        {AreaToolId::RecognizeTable, CDocwrightDlg::IDC_RECOGNIZE_TABLE},
        {AreaToolId::DrawTable, CDocwrightDlg::IDC_DRAW_TABLE},
        {AreaToolId::DrawImage, CDocwrightDlg::IDC_DRAW_IMAGE},
        {AreaToolId::DeleteGrid, CDocwrightDlg::IDC_DELETE_GRID},
        {AreaToolId::AddRowLine, CDocwrightDlg::IDC_ADD_ROW_LINE},
        {AreaToolId::AddColumnLine, CDocwrightDlg::IDC_ADD_COLUMN_LINE},
        {AreaToolId::DeleteLine, CDocwrightDlg::IDC_DELETE_LINE},
        {AreaToolId::MergeCells, CDocwrightDlg::IDC_MERGE_CELLS},
        {AreaToolId::SplitCells, CDocwrightDlg::IDC_SPLIT_CELLS},
        {AreaToolId::RotateLeft, CDocwrightDlg::IDC_ROTATE_LEFT},
        {AreaToolId::RotateRight, CDocwrightDlg::IDC_ROTATE_RIGHT},
        {AreaToolId::ClearGrid, CDocwrightDlg::IDC_CLEAR_GRID},
    };
    // Every tool has its case.
    ASSERT_EQ(std::size(cases), AreaToolLooks().size());
    Rig rig;
    // Qt reports a child widget as visible only while its window is shown, so without this the
    // last check of the loop would fail.
    rig.window.show();
    for (const Case& c : cases) {
        const int name = static_cast<int>(c.tool);
        CHoverButtonEx* button = rig.buttons[c.id];
        rig.tools.EnableButton(c.tool, false);
        EXPECT_FALSE(button->isEnabled()) << name;
        // Only the tool's own button follows.
        for (const Case& other : cases) {
            if (other.id != c.id) {
                EXPECT_TRUE(rig.buttons[other.id]->isEnabled()) << name << " greyed " << other.id;
            }
        }
        // Enabled again before the next turn, which expects every button but its own to be
        // enabled.
        rig.tools.EnableButton(c.tool, true);
        EXPECT_TRUE(button->isEnabled()) << name;
        rig.tools.ShowButton(c.tool, false);
        EXPECT_FALSE(button->isVisible()) << name;
        rig.tools.ShowButton(c.tool, true);
        EXPECT_TRUE(button->isVisible()) << name;
    }
}

TEST(AreaToolsTest, ButtonsNotMadeYetAreLeftAlone)
{
    // A tool the window has not made is skipped, not looked up as null.
    Rig rig(QSize(500, 400), false);
    rig.tools.EnableButton(AreaToolId::MergeCells, false);
    rig.tools.ShowButton(AreaToolId::SplitCells, true);
    rig.tools.SetEditMode(EDITMODE_TABLE_AREA);
    rig.preview->SetPageBitmap(QImage());
    // Also catches a lookup through operator[] of the map, which would add a null entry for each
    // missing id.
    EXPECT_TRUE(rig.buttons.empty());
}

TEST(AreaToolsTest, AToolButtonSetsTheEditorsModeAndPressesOnlyItself)
{
    struct Case {
        int id;
        int mode;
    };
    const Case cases[] = {
        {CDocwrightDlg::IDC_DRAW_IMAGE, EDITMODE_IMAGE_AREA},
        {CDocwrightDlg::IDC_ADD_ROW_LINE, EDITMODE_ADD_ROW_LINE},
        {CDocwrightDlg::IDC_ADD_COLUMN_LINE, EDITMODE_ADD_COLUMN_LINE},
        {CDocwrightDlg::IDC_DELETE_LINE, EDITMODE_REMOVE_LINE},
        {CDocwrightDlg::IDC_DRAW_TABLE, EDITMODE_TABLE_AREA},
    };
    Rig rig;
    rig.tools.ConnectButtons();
    // One rig serves all cases, so each click must also release the button pressed by the case
    // before.
    for (const Case& c : cases) {
        rig.buttons[c.id]->click();
        EXPECT_EQ(rig.preview->Editor().mode, c.mode) << c.id;
        for (const Case& other : cases)
            EXPECT_EQ(rig.buttons[other.id]->IsChecked(), other.id == c.id) << c.id << " " << other.id;
    }
}

TEST(AreaToolsTest, AreaCommandsWaitUntilTheConversionEnds)
{
    pwtest::TempDir dir;
    WritePages(dir / "one.pdf", 1);
    Rig rig;
    CDocumentItem& item = rig.Show(dir / "one.pdf", 1);
    rig.tools.ConnectButtons();
    AddTableArea(rig);
    AddTableArea(rig);
    ASSERT_EQ(rig.services.GetPageAreas(1).size(), 2u);

    // The buttons are clickable whatever the preview last greyed.
    for (const AreaToolId tool : {AreaToolId::RotateLeft, AreaToolId::DeleteGrid})
        rig.tools.EnableButton(tool, true);
    // The tools ask through a callback that reads this flag, so the change counts from the next
    // command on.
    rig.converting = true;
    rig.buttons[CDocwrightDlg::IDC_CLEAR_GRID]->click();
    rig.tools.OnRecognizeTable();
    rig.buttons[CDocwrightDlg::IDC_ROTATE_LEFT]->click();
    EXPECT_EQ(rig.services.GetPageAreas(1).size(), 2u);
    EXPECT_EQ(item.pageRotations[0], 0);
    // Clearing greys the delete button whatever it did.
    EXPECT_FALSE(rig.buttons[CDocwrightDlg::IDC_DELETE_GRID]->isEnabled());

    rig.converting = false;
    // Deletion works on the editor's selection, set here by hand in place of a click on the
    // preview.
    rig.preview->Editor().selectedArea = rig.services.GetPageAreas(1).front();
    // Needed because the clear command above greyed this button.
    rig.tools.EnableButton(AreaToolId::DeleteGrid, true);
    rig.buttons[CDocwrightDlg::IDC_DELETE_GRID]->click();
    // One of two is left, which also shows that the clear refused during the conversion was not
    // kept and run later.
    EXPECT_EQ(rig.services.GetPageAreas(1).size(), 1u);
    // The selection must be dropped with the area, or it would point at one no longer on the page.
    EXPECT_EQ(rig.preview->Editor().selectedArea, nullptr);
    rig.buttons[CDocwrightDlg::IDC_CLEAR_GRID]->click();
    EXPECT_TRUE(rig.services.GetPageAreas(1).empty());
    rig.buttons[CDocwrightDlg::IDC_ROTATE_LEFT]->click();
    // A single quarter turn from 0; a remembered click from the conversion would have made it 180.
    EXPECT_EQ(item.pageRotations[0], 90);
}

}  // namespace

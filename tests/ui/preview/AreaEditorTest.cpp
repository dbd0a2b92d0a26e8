// The area editor on a real document record through the table-edit services.
// The fake view puts 10 view pixels on a page point, so that every case is a
// press, drags and a release at page points given to a tenth of a point;
// turned pages use the preview's own mappings.
#include "ui/preview/AreaEditor.h"
#include "ui/preview/DocumentAreaServices.h"

#include "analysis/tables/Rulings.h"
#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"
#include "model/Encoding.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "ui/controls/RegistrySettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr float kScale = 10.0f;
constexpr float kPageWidth = 612.0f;
constexpr float kPageHeight = 792.0f;

class FakeButtons : public AreaToolButtons {
public:
    void EnableButton(AreaToolId tool, bool enabled) override { enabledState[tool] = enabled; }
    void ShowButton(AreaToolId, bool) override {}
    std::map<AreaToolId, bool> enabledState;
};

// The services on a record, with the view mapping of a single page at the
// top left of the view and counters of the notices and analyses.
class FakeHost : public CDocumentAreaServices {
public:
    explicit FakeHost(const CDocumentList* list) : CDocumentAreaServices(list)
    {
        SetNotices([this] { ++tableEditNotices; return false; },
                   [this] { ++switchQuestions; return false; });
    }

    int PageAtPoint(QPoint view) override
    {
        const QPointF q = ViewToPage(view, 1);
        const bool inside = q.x() >= 0 && q.y() >= 0 && q.x() < kPageWidth && q.y() < kPageHeight;
        return Document() != nullptr && inside ? 1 : 0;
    }
    QPointF ViewToPage(QPoint view, int page) override
    {
        const float vx = static_cast<float>(view.x()) / kScale;
        const float vy = static_cast<float>(view.y()) / kScale;
        switch (GetPageRotation(page)) {
        case 90: return {kPageWidth - vy, vx};  // displayed height is the page's width
        case 180: return {kPageWidth - vx, kPageHeight - vy};
        case 270: return {vy, kPageHeight - vx};
        default: return {vx, vy};
        }
    }
    QPoint PageToView(QPointF q, int page) override
    {
        const auto v = [](double value) { return static_cast<int>(std::lround(value * kScale)); };
        switch (GetPageRotation(page)) {
        case 90: return {v(q.y()), v(kPageWidth - q.x())};
        case 180: return {v(kPageWidth - q.x()), v(kPageHeight - q.y())};
        case 270: return {v(kPageHeight - q.y()), v(q.x())};
        default: return {v(q.x()), v(q.y())};
        }
    }
    int AnalyseArea(PageArea& area, bool byStructure, bool byData) override
    {
        ++analyses;
        return CDocumentAreaServices::AnalyseArea(area, byStructure, byData);
    }

    int tableEditNotices = 0;
    int switchQuestions = 0;
    int analyses = 0;
};

// The view point of a page point on the page's current rotation.
class AreaEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pwtest::PdfBuilder builder;
        builder.AddPage(kPageWidth, kPageHeight).Text(20, 20, "Blank");
        builder.Save(dir / "page.pdf");
        item = list.Append(std::make_unique<CDocumentItem>());
        item->inputPath = Utf8ToWString((dir / "page.pdf").string());
        item->SetPageCount(3);
        host.SetResetHook([this] { editor.ResetAreaSelection(); });
        host.SetDocument(item);
    }

    QPoint At(double x, double y) { return host.PageToView(QPointF(x, y), 1); }

    // A table area analysed by its border, with inner lines where asked.
    PageArea* Table(float x, float y, float w, float h, std::vector<float> rows = {}, std::vector<float> columns = {})
    {
        auto made = host.NewPageArea();
        made->x = x, made->y = y, made->width = w, made->height = h, made->page = 1;
        PageArea* area = host.AddPageArea(std::move(made));
        host.CDocumentAreaServices::AnalyseArea(*area, false, false);
        for (float row : rows)
            host.AddTableLine(*area, x, row, w, 1.0f);
        for (float column : columns)
            host.AddTableLine(*area, column, y, 1.0f, h);
        host.RebuildTableGrid(*area);
        return area;
    }

    void Drag(QPointF from, std::vector<QPointF> path)
    {
        editor.OnLButtonDown(At(from.x(), from.y()));
        for (const QPointF& p : path)
            editor.OnDrag(At(p.x(), p.y()));
        const QPointF last = path.empty() ? from : path.back();
        editor.OnLButtonUp(At(last.x(), last.y()));
    }

    static bool HasRuling(const std::list<ShapeSegment*>& rulings, RectF box)
    {
        for (const ShapeSegment* ruling : rulings) {
            const RectF r = RulingBox(*ruling);
            if (std::fabs(r.x - box.x) < 0.01f && std::fabs(r.y - box.y) < 0.01f &&
                std::fabs(r.width - box.width) < 0.01f && std::fabs(r.height - box.height) < 0.01f)
                return true;
        }
        return false;
    }

    pwtest::TempDir dir;
    CDocumentList list;
    CDocumentItem* item = nullptr;
    FakeHost host{&list};
    FakeButtons buttons;
    CAreaEditor editor{host, &buttons};
};

TEST_F(AreaEditorTest, HitZonesAndTheHalo)
{
    PageArea* area = Table(100, 100, 200, 100);
    const std::vector<std::pair<QPointF, int>> cases = {
        {{100, 100}, 1}, {{102, 150}, 2}, {{200, 150}, 5}, {{200, 197}, 6}, {{300, 200}, 9},
        {{100, 200}, 3}, {{300, 100}, 7}, {{298, 150}, 8}, {{200, 101}, 4}, {{96.5, 150}, 0},
    };
    for (const auto& [point, zone] : cases)
        EXPECT_EQ(editor.HitTestHandles(*area, At(point.x(), point.y())), zone) << point.x() << ", " << point.y();

    // Inside the halo but outside every band: the selection drops, a new area starts.
    editor.OnLButtonDown(At(200, 150));
    editor.OnLButtonUp(At(200, 150));
    ASSERT_EQ(editor.selectedArea, area);
    editor.OnLButtonDown(At(96.5, 150));
    EXPECT_EQ(editor.selectedArea, nullptr);
    EXPECT_TRUE(editor.creating);
    EXPECT_EQ(editor.cursor, EditorCursor::Cross);
}

TEST_F(AreaEditorTest, RowLineModeRemovesAddsOrRefuses)
{
    PageArea* area = Table(100, 100, 200, 100, {150});
    editor.SetMode(EDITMODE_ADD_ROW_LINE);
    editor.OnLButtonDown(At(200, 153.9));
    EXPECT_FALSE(HasRuling(area->horizontalRulings, {100, 150, 200, 1}));
    const size_t before = area->horizontalRulings.size();
    editor.OnLButtonDown(At(200, 103));
    EXPECT_EQ(area->horizontalRulings.size(), before);
    editor.OnLButtonDown(At(200, 120));
    EXPECT_TRUE(HasRuling(area->horizontalRulings, {100, 120, 200, 1}));
    ASSERT_NE(area->table, nullptr);
    EXPECT_EQ(area->table->rowLines.size(), 3u);
}

TEST_F(AreaEditorTest, OnATurnedPageRowModeAddsAColumnAndTheLeftEdgeSizesUpDown)
{
    PageArea* area = Table(100, 100, 200, 100);
    item->pageRotations[0] = 90;
    editor.SetMode(EDITMODE_ADD_ROW_LINE);
    editor.OnLButtonDown(At(120, 150));
    EXPECT_TRUE(HasRuling(area->verticalRulings, {120, 100, 1, 100}));
    EXPECT_FALSE(HasRuling(area->horizontalRulings, {100, 150, 200, 1}));

    editor.SetMode(EDITMODE_TABLE_AREA);
    editor.OnMouseMove(At(101, 170));
    EXPECT_EQ(editor.cursor, EditorCursor::SizeNS);
    item->pageRotations[0] = 0;
    editor.OnMouseMove(At(101, 170));
    EXPECT_EQ(editor.cursor, EditorCursor::SizeWE);
}

TEST_F(AreaEditorTest, LineModeClicksByTurn)
{
    struct Case {
        int mode;
        int rotation;
        QPointF point;
        size_t rows;     // row positions after the click, outer ones included
        size_t columns;  // column positions likewise
        int notices;
    };
    // A table with one inner row at 150 and one inner column at 200.
    const std::vector<Case> cases = {
        {EDITMODE_ADD_COLUMN_LINE, 0, {250, 170}, 3, 4, 1},   // adds a column
        {EDITMODE_ADD_COLUMN_LINE, 90, {250, 170}, 4, 3, 1},  // down the turned screen: a row
        {EDITMODE_ADD_COLUMN_LINE, 0, {201, 170}, 3, 2, 1},   // removes the column under it
        {EDITMODE_ADD_COLUMN_LINE, 0, {102, 170}, 3, 3, 1},   // too near the border: refused
        {EDITMODE_REMOVE_LINE, 0, {200, 150}, 3, 2, 1},       // columns first
        {EDITMODE_REMOVE_LINE, 90, {200, 150}, 2, 3, 1},      // rows first
        {EDITMODE_REMOVE_LINE, 0, {200, 170}, 3, 2, 1},
        {EDITMODE_REMOVE_LINE, 0, {250, 170}, 3, 3, 0},       // no line: nothing at all
    };
    for (const Case& c : cases) {
        host.DeleteAllAreas();
        item->pageRotations[0] = 0;
        PageArea* area = Table(100, 100, 200, 100, {150}, {200});
        item->pageRotations[0] = c.rotation;
        host.tableEditNotices = 0;
        editor.SetMode(c.mode);
        editor.OnLButtonDown(At(c.point.x(), c.point.y()));
        ASSERT_NE(area->table, nullptr);
        const std::string where = "mode " + std::to_string(c.mode) + " turned " + std::to_string(c.rotation) + " at " +
                                  std::to_string(c.point.x()) + ", " + std::to_string(c.point.y());
        EXPECT_EQ(area->table->rowLines.size(), c.rows) << where;
        EXPECT_EQ(area->table->columnLines.size(), c.columns) << where;
        EXPECT_EQ(host.tableEditNotices, c.notices) << where;
        // A drag in a line mode holds nothing, and the release changes nothing.
        EXPECT_FALSE(editor.OnDrag(At(c.point.x() + 20, c.point.y())));
        EXPECT_FALSE(editor.ContinueDragAfterScroll(At(c.point.x() + 20, c.point.y())));
        EXPECT_FALSE(editor.buttonHeld);
        EXPECT_FALSE(editor.OnLButtonUp(At(c.point.x() + 20, c.point.y())));
        EXPECT_EQ(area->table->rowLines.size(), c.rows) << where;
    }
}

TEST_F(AreaEditorTest, ADraggedTableLineMovesOnRelease)
{
    PageArea* area = Table(100, 100, 200, 100, {150}, {200});
    // Pressed and released without a drag: the line stays.
    editor.OnLButtonDown(At(250, 151));
    EXPECT_TRUE(editor.lineGrabbed);
    editor.OnLButtonUp(At(250, 180));
    EXPECT_FALSE(editor.lineGrabbed);
    EXPECT_FLOAT_EQ(area->table->rowLines[1], 150);
    EXPECT_EQ(host.tableEditNotices, 0);

    Drag({250, 151}, {{250, 160}, {250, 170}});
    ASSERT_EQ(area->table->rowLines.size(), 3u);
    EXPECT_NEAR(area->table->rowLines[1], 170, 0.5);
    EXPECT_EQ(host.tableEditNotices, 1);

    // A cell selection in the table goes when its line moves.
    Drag({120, 120}, {{280, 180}});
    ASSERT_EQ(editor.cellSelection.area, area);
    Drag({201, 120}, {{260, 120}});
    ASSERT_EQ(area->table->columnLines.size(), 3u);
    EXPECT_NEAR(area->table->columnLines[1], 260, 0.5);
    EXPECT_EQ(editor.cellSelection.area, nullptr);
    EXPECT_EQ(host.tableEditNotices, 2);
    EXPECT_EQ(host.analyses, 0);
}

TEST_F(AreaEditorTest, AScrollUnderTheHeldButtonCarriesTheNewArea)
{
    const size_t count = item->pageAreas[0].size();
    editor.OnLButtonDown(At(400, 500));
    EXPECT_TRUE(editor.ContinueDragAfterScroll(At(450, 560)));
    EXPECT_TRUE(editor.buttonHeld);
    EXPECT_FLOAT_EQ(editor.newArea.width, 50);
    EXPECT_FLOAT_EQ(editor.newArea.height, 60);
    EXPECT_TRUE(editor.OnLButtonUp(At(450, 560)));
    ASSERT_EQ(item->pageAreas[0].size(), count + 1);
    EXPECT_FLOAT_EQ(item->pageAreas[0].back()->height, 60);
}

TEST_F(AreaEditorTest, HoverCursorsByMode)
{
    Table(100, 100, 200, 100, {150});
    struct Case {
        int mode;
        QPointF point;
        EditorCursor cursor;
    };
    const std::vector<Case> cases = {
        {EDITMODE_TABLE_AREA, {200, 151}, EditorCursor::SizeNS},
        {EDITMODE_TABLE_AREA, {200, 120}, EditorCursor::Arrow},
        {EDITMODE_TABLE_AREA, {100, 100}, EditorCursor::SizeNWSE},
        {EDITMODE_TABLE_AREA, {500, 500}, EditorCursor::Cross},
        {EDITMODE_ADD_ROW_LINE, {200, 151}, EditorCursor::RemoveLine},
        {EDITMODE_ADD_ROW_LINE, {200, 120}, EditorCursor::Hand},
        {EDITMODE_ADD_ROW_LINE, {200, 102}, EditorCursor::No},
        {EDITMODE_ADD_ROW_LINE, {500, 500}, EditorCursor::No},
        {EDITMODE_REMOVE_LINE, {200, 151}, EditorCursor::RemoveLine},
        {EDITMODE_REMOVE_LINE, {200, 120}, EditorCursor::Arrow},
    };
    for (const Case& c : cases) {
        editor.SetMode(c.mode);
        editor.OnMouseMove(At(c.point.x(), c.point.y()));
        EXPECT_EQ(editor.cursor, c.cursor) << "mode " << c.mode << " at " << c.point.x() << ", " << c.point.y();
    }
}

TEST_F(AreaEditorTest, DragsSelectCellsMoveImagesAndResizeTables)
{
    PageArea* table = Table(100, 100, 200, 100, {150}, {200});
    Drag({120, 120}, {{250, 170}, {280, 180}});
    EXPECT_FLOAT_EQ(table->x, 100);
    EXPECT_FLOAT_EQ(table->y, 100);
    EXPECT_EQ(editor.cellSelection.area, table);
    EXPECT_EQ(editor.cellSelection.cells.size(), 4u);
    EXPECT_EQ(host.analyses, 0);

    auto made = host.NewPageArea();
    made->x = 140, made->y = 300, made->width = 50, made->height = 50, made->page = 1, made->areaKind = AREA_IMAGE;
    PageArea* image = host.AddPageArea(std::move(made));
    Drag({150, 310}, {{160.7, 315.2}});
    EXPECT_FLOAT_EQ(image->x, 150);
    EXPECT_FLOAT_EQ(image->y, 305);

    // A corner resize is analysed once on release; a click on the corner is not.
    Drag({300, 200}, {{310, 210}, {320, 220}});
    EXPECT_FLOAT_EQ(table->width, 220);
    EXPECT_FLOAT_EQ(table->height, 120);
    EXPECT_EQ(host.analyses, 1);
    Drag({320, 220}, {});
    EXPECT_EQ(host.analyses, 1);

    // New areas: too narrow is dropped, 10 x 10 is added, analysed and selected.
    const size_t count = item->pageAreas[0].size();
    Drag({400, 500}, {{409.9, 550}});
    EXPECT_EQ(item->pageAreas[0].size(), count);
    Drag({400, 500}, {{410, 510}});
    ASSERT_EQ(item->pageAreas[0].size(), count + 1);
    EXPECT_EQ(host.analyses, 2);
    EXPECT_EQ(editor.selectedArea, item->pageAreas[0].back().get());
    EXPECT_FLOAT_EQ(editor.selectedArea->width, 10);
}

TEST_F(AreaEditorTest, NoticesAfterStructuralEditsAndResizes)
{
    struct Case {
        bool tips;
        bool borders;
        int editNotices;
        int editQuestions;
        int resizeQuestions;
    };
    const std::vector<Case> cases = {
        {true, true, 2, 0, 0}, {true, false, 2, 0, 1}, {false, false, 0, 2, 3}, {false, true, 0, 0, 0}};
    for (const Case& c : cases) {
        host.DeleteAllAreas();
        host.tableEditNotices = host.switchQuestions = 0;
        Table(100, 100, 200, 100);
        editor.showModifyTips = c.tips;
        editor.bordersMethod = c.borders;
        editor.SetMode(EDITMODE_ADD_ROW_LINE);
        editor.OnLButtonDown(At(200, 150));  // adds a line
        editor.OnLButtonDown(At(200, 150));  // removes it
        EXPECT_EQ(host.tableEditNotices, c.editNotices) << c.tips << c.borders;
        EXPECT_EQ(host.switchQuestions, c.editQuestions) << c.tips << c.borders;
        editor.SetMode(EDITMODE_TABLE_AREA);
        editor.OnLButtonDown(At(200, 150));
        Drag({300, 200}, {{320, 220}});
        EXPECT_EQ(host.switchQuestions, c.resizeQuestions) << c.tips << c.borders;
    }
}

TEST_F(AreaEditorTest, MergeAndSplitCells)
{
    Table(100, 100, 300, 150, {150, 200}, {200, 300});
    Drag({120, 120}, {{280, 180}});
    ASSERT_EQ(editor.cellSelection.cells.size(), 4u);
    EXPECT_FALSE(editor.SelectionHasMergedCell());
    EXPECT_TRUE(editor.MergeSelectedCells());
    EXPECT_FALSE(buttons.enabledState[AreaToolId::MergeCells]);
    EXPECT_TRUE(buttons.enabledState[AreaToolId::SplitCells]);
    EXPECT_TRUE(editor.SelectionHasMergedCell());

    EXPECT_TRUE(editor.SplitSelectedCells());
    ASSERT_EQ(editor.cellSelection.cells.size(), 4u);
    for (const LogicTableCell* cell : editor.cellSelection.cells) {
        EXPECT_EQ(cell->firstRow, cell->lastRow);
        EXPECT_EQ(cell->firstColumn, cell->lastColumn);
    }
    EXPECT_TRUE(buttons.enabledState[AreaToolId::MergeCells]);
    EXPECT_FALSE(buttons.enabledState[AreaToolId::SplitCells]);
}

// After each way of removing or replacing areas, a hover and a paint must not
// reach the old areas (AddressSanitizer reports any that does).
TEST_F(AreaEditorTest, NothingStaysSelectedAfterAreasAreRemovedOrReplaced)
{
    CDocumentItem* other = list.Append(std::make_unique<CDocumentItem>());
    other->SetPageCount(1);
    // The view's centre lies on page 3.
    struct CentreOnPageThree : PreviewLayoutView {
        void GetContentSize(float& w, float& h) const override { w = h = 0; }
        void GetScrollPosPoints(float& x, float& y) const override { x = y = 0; }
        void ViewToPage(int, int, int, float& x, float& y) const override { x = y = 0; }
        int PageAtViewCenter(float) const override { return 3; }
        RectF PageBox(int) const override { return {0, 0, 612, 792}; }
    } centre;
    item->SetPreviewLayout(&centre);

    const std::vector<std::pair<std::string, std::function<void()>>> removals = {
        {"remove selected", [this] { host.DeletePageArea(editor.selectedArea); }},
        {"remove all", [this] { host.DeleteAllAreas(); }},
        {"detect on the page", [this] { host.DetectTablesOnPage(1); }},
        {"apply page 3 to all", [this] { host.ApplyLayoutOfPageToAllPages(3); }},
        {"another document", [this, other] { host.SetDocument(other); }},
    };
    for (const auto& [name, remove] : removals) {
        host.SetDocument(item);
        host.DeleteAllAreas();
        Table(100, 100, 200, 100, {150}, {200});
        Drag({120, 120}, {{280, 180}});
        editor.OnRButtonDown(At(200, 150));
        ASSERT_NE(editor.selectedArea, nullptr) << name;
        ASSERT_NE(editor.cellSelection.area, nullptr) << name;
        remove();
        EXPECT_EQ(editor.selectedArea, nullptr) << name;
        EXPECT_EQ(editor.activeTable, nullptr) << name;
        EXPECT_EQ(editor.cellSelection.area, nullptr) << name;
        editor.OnMouseMove(At(200, 150));
        editor.OnMouseMove(At(101, 150));
        QImage view(800, 800, QImage::Format_RGB32);
        view.fill(Qt::white);
        editor.PaintPage(view, host.GetPageAreas(1), 1, 0);
        EXPECT_FALSE(editor.SelectionHasMergedCell()) << name;
        EXPECT_NE(view.pixel(10, 10), 0u);
    }
    item->SetPreviewLayout(nullptr);
}

TEST_F(AreaEditorTest, PaintingOutlinesFillsAndHandles)
{
    PageArea* area = Table(10, 10, 40, 30);
    QImage view(800, 800, QImage::Format_RGB32);
    view.fill(Qt::white);
    editor.OnRButtonDown(At(30, 20));
    ASSERT_EQ(editor.selectedArea, area);
    editor.PaintPage(view, host.GetPageAreas(1), 1, 0);
    const QRgb inside = view.pixel(300, 250) & 0xFFFFFF;
    EXPECT_NEAR(qRed(inside), 230, 2);
    EXPECT_NEAR(qGreen(inside), 237, 2);
    EXPECT_NEAR(qBlue(inside), 242, 2);
    EXPECT_EQ(view.pixel(100, 120) & 0xFFFFFF, 0x0000FFu);  // the left edge
}

// The dashed line a click would add, and a table line carried by a drag, are
// drawn across or down the table; the other tools draw none.
TEST_F(AreaEditorTest, LinePreviewsByMode)
{
    Table(10, 10, 60, 40, {30}, {40});  // view 100..700 by 100..500
    struct Case {
        int mode;
        QPointF press;  // with a button held from here, else a hover
        bool pressed;
        bool across;    // a line at view y 200
        bool down;      // a line at view x 200
    };
    const std::vector<Case> cases = {
        {EDITMODE_ADD_ROW_LINE, {}, false, true, false},
        {EDITMODE_ADD_COLUMN_LINE, {}, false, false, true},
        {EDITMODE_REMOVE_LINE, {}, false, false, false},
        {EDITMODE_TABLE_AREA, {}, false, false, false},
        {EDITMODE_TABLE_AREA, {20, 31}, true, true, false},  // the row line, dragged
        {EDITMODE_TABLE_AREA, {41, 20}, true, false, true},  // the column line, dragged
    };
    // Dark pixels in a band one pixel either side of a line.
    const auto dark = [](const QImage& view, QRect band) {
        int count = 0;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x)
                count += qRed(view.pixel(x, y)) < 180 ? 1 : 0;
        return count;
    };
    for (const Case& c : cases) {
        editor.SetMode(c.mode);
        if (c.pressed) {
            editor.OnLButtonDown(At(c.press.x(), c.press.y()));
            editor.OnDrag(At(20, 20));
        } else {
            editor.OnMouseMove(At(20, 20));
        }
        QImage view(800, 800, QImage::Format_RGB32);
        view.fill(Qt::white);
        editor.PaintPage(view, host.GetPageAreas(1), 1, 0);
        // Away from the grid lines (view x 400, y 300), the handles and where the two bands cross.
        EXPECT_EQ(dark(view, QRect(210, 199, 150, 3)) > 0, c.across) << "mode " << c.mode << " pressed " << c.pressed;
        EXPECT_EQ(dark(view, QRect(199, 210, 3, 70)) > 0, c.down) << "mode " << c.mode << " pressed " << c.pressed;
        editor.OnLButtonUp(At(c.press.x(), c.press.y()));
    }
}

}  // namespace

namespace {

TEST(DocumentAreaServices, NoticesStoreTheUsersChoiceAndNoDocumentAnswersNothing)
{
    CDocumentList list;
    CDocumentItem* item = list.Append(std::make_unique<CDocumentItem>(TABLE_DETECT_STRUCTURE));
    item->SetPageCount(1);
    FakeHost services(&list);
    bool answer = true;
    services.SetNotices([&answer] { return answer; }, [&answer] { return answer; });

    EXPECT_EQ(services.NewPageArea(), nullptr);
    PageArea area;
    EXPECT_EQ(services.FindRowLine(area, 1, 1), -1);
    EXPECT_TRUE(services.GetPageAreas(1).empty());
    EXPECT_FALSE(services.AskSwitchToBorderDetection());

    services.SetDocument(item);
    EXPECT_TRUE(services.ShowModifyTips());
    EXPECT_EQ(ReadRegistrySetting(L"Show Modify Tips", false), L"0");

    const std::vector<std::pair<int, bool>> formats = {{FORMAT_DOCX, false}, {FORMAT_XLSX, true}, {FORMAT_CSV, true}};
    for (const auto& [format, switches] : formats) {
        item->format = format;
        item->xlsxOptions.tableDetectMethod = item->csvOptions.tableDetectMethod = TABLE_DETECT_STRUCTURE;
        EXPECT_EQ(services.AskSwitchToBorderDetection(), switches) << format;
        const ExcelOptions& options = format == FORMAT_CSV ? item->csvOptions : item->xlsxOptions;
        EXPECT_EQ(options.tableDetectMethod, switches ? TABLE_DETECT_BORDERS : TABLE_DETECT_STRUCTURE) << format;
    }
    EXPECT_EQ(ReadRegistrySetting(L"Table Detect Method", false), L"1");
    answer = false;
    item->format = FORMAT_XLSX;
    item->xlsxOptions.tableDetectMethod = TABLE_DETECT_STRUCTURE;
    EXPECT_FALSE(services.AskSwitchToBorderDetection());
    EXPECT_EQ(item->xlsxOptions.tableDetectMethod, TABLE_DETECT_STRUCTURE);
}

}  // namespace

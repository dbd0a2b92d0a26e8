// The preview window's three states through grab() with pixel probes, its
// links and advertisement picture, and its context menu.
#include "ui/preview/PDFPreview.h"
#include "ui/preview/DocumentAreaServices.h"

#include "batch/DocumentItem.h"
#include "ui/controls/RegistrySettings.h"
#include "ui/skin/SkinArt.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class UrlCatcher : public QObject {
    Q_OBJECT
public slots:
    // setUrlHandler finds this slot by the string "Open" passed in SetUp, so the name, the QUrl
    // parameter and the two registrations must change together.
    void Open(const QUrl& url) { opened.push_back(url.toString()); }

public:
    std::vector<QString> opened;
};

namespace {

// One page mapped 1:1 onto the view.
class ViewHost : public CDocumentAreaServices {
public:
    // Page numbers start at 1 and 0 means no page. Only y counts: rows 0 to 791 belong to page 1,
    // and without a document no row does.
    int PageAtPoint(QPoint view) override { return view.y() >= 0 && view.y() < 792 && Document() ? 1 : 0; }
    // With the identity mapping a widget pixel is also a page coordinate, so an area placed at x =
    // 100 is expected at pixel column 100.
    QPointF ViewToPage(QPoint view, int) override { return QPointF(view); }
    QPoint PageToView(QPointF point, int) override { return point.toPoint(); }
};

// Calls that no test checks have empty bodies. The public fields work in both directions:
// listEmpty, locked and ocr are answers a test sets beforehand, the others collect what the
// preview asked for.
class FakePreviewHost : public PreviewHost {
public:
    void SetAutoDetection(bool) override {}
    void DetectTablesOnCurrentPage() override {}
    void DetectTablesOnAllPages() override {}
    // The texts recorded by these six methods are compared word for word with the command column
    // of the analysis test's table.
    void AnalyseSelectedByBorder() override { analysed.push_back("selected by border"); }
    void AnalyseSelectedByStructure() override { analysed.push_back("selected by structure"); }
    void AnalyseSelectedByData() override { analysed.push_back("selected by data"); }
    void AnalyseAllByBorder() override { analysed.push_back("all by border"); }
    void AnalyseAllByStructure() override { analysed.push_back("all by structure"); }
    void AnalyseAllByData() override { analysed.push_back("all by data"); }
    void ApplyLayoutToAllPages() override {}
    void SetEditMode(int) override {}
    void RemoveSelectedArea() override {}
    void RemoveAllAreas() override {}
    void RotatePage(int) override {}
    // Adds up the signed steps, so one step out leaves a negative total.
    void ZoomBy(int dpi) override { zoomed += dpi; }
    bool IsListEmpty() override { return listEmpty; }
    bool IsNothingConvertible() override { return false; }
    void FocusFileList() override { ++focusMoves; }
    void OnPreviewWheel(int delta) override { wheel = delta; }
    bool IsDocumentShown() override { return true; }
    int ShownPageCount() override { return 1; }
    bool IsShownOcrEnabled() override { return ocr; }
    bool IsShownAutoDetectOn() override { return true; }
    bool IsAreaEditingLocked() override { return locked; }

    bool listEmpty = false;
    bool locked = false;
    bool ocr = false;
    int focusMoves = 0;
    int wheel = 0;
    int zoomed = 0;
    std::vector<std::string> analysed;
};

// Drops the alpha byte, which is 0xFF in an RGB32 image, so that pixels compare equal to six-digit
// colour constants.
QRgb Probe(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

class PDFPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        item.SetPageCount(1);
        // The fixed pixel positions in the tests hold for this size only; centred items and those
        // placed from the bottom move with it.
        preview.resize(552, 464);
        // URL handlers are registered for the whole process while the catcher lives for one test,
        // so TearDown has to take both schemes back.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
    }
    void TearDown() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }

    // Grabbing paints the widget without showing it on a screen. Image pixels equal widget
    // coordinates only at a device pixel ratio of 1.
    QImage Grab() { return preview.grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // The bitmap drawn at (x, y) matches the catalogue's at a few points.
    void ExpectBitmapAt(const QImage& shot, int id, int x, int y)
    {
        // Converted to the same format as the grab, so that both sides of the comparison hold
        // their colours alike.
        const QImage art = SkinBitmap(id).toImage().convertToFormat(QImage::Format_RGB32);
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        ASSERT_FALSE(art.isNull()) << id;
        // Corner, centre, bottom row and right column together catch a shifted or cut bitmap. For
        // one of 30 x 20 the points are (0, 0), (15, 10), (10, 19) and (29, 5).
        for (const QPoint p : {QPoint(0, 0), QPoint(art.width() / 2, art.height() / 2), QPoint(art.width() / 3, art.height() - 1),
                               QPoint(art.width() - 1, art.height() / 4)})
            EXPECT_EQ(Probe(shot, x + p.x(), y + p.y()), Probe(art, p.x(), p.y())) << id << " at " << p.x() << ", " << p.y();
    }

    // Members are destroyed in reverse order, so the preview goes before the hosts it was given,
    // and the item outlasts the editor host that may still point to it. Keep the item first and
    // the preview last.
    CDocumentItem item;
    ViewHost editorHost;
    FakePreviewHost host;
    UrlCatcher catcher;
    CPDFPreview preview{editorHost, &host, nullptr};
};

TEST_F(PDFPreviewTest, StartScreenPicturesTextsAndLinks)
{
    const QImage shot = Grab();
    ExpectBitmapAt(shot, 276, 212, 76);
    ExpectBitmapAt(shot, 275, 186, 392);
    // Glyph shapes depend on the installed fonts, so the text is not compared pixel by pixel: more
    // than 10 dark pixels among the 13 x 152 of this band count as text.
    int dark = 0;
    for (int y = 10; y <= 22; ++y)
        for (int x = 200; x < 352; ++x)
            dark += qGray(shot.pixel(x, y)) < 100;
    EXPECT_GT(dark, 10);
    // The same counting for link text, which is told apart by strong blue with little red and
    // green.
    int blue = 0;
    for (int y = 278; y <= 292; ++y)
        for (int x = 0; x < 552; ++x) {
            const QRgb c = shot.pixel(x, y);
            blue += qBlue(c) > 200 && qRed(c) < 100 && qGreen(c) < 100;
        }
    EXPECT_GT(blue, 10);

    // An ASSERT, because the lines below index the list.
    ASSERT_EQ(preview.Links().size(), 2u);
    const QRect support = preview.Links()[0].rect;
    QTest::mouseClick(&preview, Qt::LeftButton, {}, support.center());
    ASSERT_EQ(catcher.opened.size(), 1u);
    EXPECT_EQ(catcher.opened[0], QStringLiteral("https://www.orvane.example/support/faq/"));
    // A click on a link also hands the focus to the file list, exactly once.
    EXPECT_EQ(host.focusMoves, 1);
    QTest::mouseClick(&preview, Qt::LeftButton, {}, preview.Links()[1].rect.center());
    ASSERT_EQ(catcher.opened.size(), 2u);
    EXPECT_EQ(catcher.opened[1], QStringLiteral("https://www.orvane.example/windows-software/"));
}

TEST_F(PDFPreviewTest, AdvertisementLoadsOnlySmallPicturesFromTheCacheAndClosesWithoutOpening)
{
    const QString folder = AdvertCacheFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    QImage small(3, 3, QImage::Format_RGB32);
    small.fill(0xFF00AA00);
    ASSERT_TRUE(small.save(folder + "/advert.png"));
    // One colour compresses to a small file, yet it decodes to 25 million pixels, which is 100 MB
    // at four bytes each.
    QImage huge(5000, 5000, QImage::Format_RGB32);
    huge.fill(Qt::red);
    ASSERT_TRUE(huge.save(folder + "/huge.png"));
    // The same picture that is accepted from the cache folder below, so only its location can be
    // the reason for refusing it.
    const QString outside = QDir::tempPath() + "/pw-advert-outside.png";
    ASSERT_TRUE(small.save(outside));

    EXPECT_TRUE(LoadAdvertPicture(folder + "/huge.png").isNull());
    EXPECT_TRUE(LoadAdvertPicture(outside).isNull());
    // The path climbs out of the folder and back in, and ends at a file that does not exist; the
    // answer is a null image.
    EXPECT_TRUE(LoadAdvertPicture(folder + "/../" + QDir(folder).dirName() + "/missing.png").isNull());
    QFile::remove(outside);
    const QImage picture = LoadAdvertPicture(folder + "/advert.png");
    ASSERT_EQ(picture.size(), QSize(3, 3));

    preview.SetAdvertPicture(picture, QStringLiteral("https://ad.example/"));
    const QImage shot = Grab();
    // The picture sits at the bottom, centred, its close box at its top right.
    const QImage closeArt = SkinBitmap(279).toImage().convertToFormat(QImage::Format_RGB32);
    // The 3 x 3 picture starts at column (552 - 3) / 2 = 274 and row 464 - 3 = 461. The close box
    // ends at the picture's right edge, 277, and starts 20 pixels before it at 257, so its column
    // 10 is 267. That is left of the picture, where only the box can have painted.
    EXPECT_EQ(Probe(shot, 274 + 3 - 20 + 10, 461 + 1), Probe(closeArt, 10, 1));
    // The two links of the start screen keep their places; the picture follows at index 2 and its
    // close box at index 3.
    ASSERT_EQ(preview.Links().size(), 4u);
    const QRect closeBox = preview.Links()[3].rect;
    ASSERT_TRUE(preview.Links()[3].closeBox);
    QTest::mouseClick(&preview, Qt::LeftButton, {}, closeBox.center());
    EXPECT_FALSE(preview.HasAdvertPicture());
    EXPECT_TRUE(catcher.opened.empty());
    // Closing is also stored as a setting, so it has an effect beyond this widget's own state.
    EXPECT_EQ(ReadRegistrySetting(L"Show Advertise", false), L"Hide");
    EXPECT_EQ(preview.Links().size(), 2u);

    // A link that is not a web address is never opened.
    preview.SetAdvertPicture(picture, QStringLiteral("file:///etc/passwd"));
    // Called for the painting it causes; the image itself is not used.
    Grab();
    QTest::mouseClick(&preview, Qt::LeftButton, {}, preview.Links()[2].rect.center());
    EXPECT_TRUE(catcher.opened.empty());
    QFile::remove(folder + "/advert.png");
    QFile::remove(folder + "/huge.png");
}

TEST_F(PDFPreviewTest, PasswordStateAndPageStateWithATableArea)
{
    preview.ShowPasswordHint();
    QImage shot = Grab();
    // The password state's background, taken near the corner, away from the bitmap checked next.
    EXPECT_EQ(Probe(shot, 5, 5), 0x952725u);
    ExpectBitmapAt(shot, 201, 123, 47);

    editorHost.SetDocument(&item);
    auto area = std::make_unique<PageArea>();
    // Covers x 100 to 300 and y 100 to 200. Of the points probed below, (100, 150) lies on the
    // left border, (200, 150) in the middle and (400, 300) outside.
    area->x = 100, area->y = 100, area->width = 200, area->height = 100, area->page = 1;
    // The host takes ownership, so area is null from here on.
    editorHost.AddPageArea(std::move(area));
    QImage page(552, 464, QImage::Format_RGB32);
    page.fill(Qt::white);
    preview.SetPageBitmap(page);
    shot = Grab();
    EXPECT_EQ(Probe(shot, 100, 150), 0x0000FFu);
    const QRgb inside = shot.pixel(200, 150);
    // The inside is a light tint rather than the page's white; a tolerance of 2 per channel allows
    // for rounding.
    EXPECT_NEAR(qRed(inside), 230, 2);
    EXPECT_NEAR(qGreen(inside), 237, 2);
    EXPECT_NEAR(qBlue(inside), 242, 2);
    EXPECT_EQ(Probe(shot, 400, 300), 0xFFFFFFu);

    // While a walk changes the areas the page is painted bare, and again with
    // its areas once the walk is over.
    preview.SetAreaOverlaysPaused(true);
    shot = Grab();
    EXPECT_EQ(Probe(shot, 100, 150), 0xFFFFFFu);
    EXPECT_EQ(Probe(shot, 200, 150), 0xFFFFFFu);
    preview.SetAreaOverlaysPaused(false);
    EXPECT_EQ(Probe(Grab(), 100, 150), 0x0000FFu);
}

TEST_F(PDFPreviewTest, ContextMenuItemsAndChecks)
{
    // With an empty file list there is no menu at all, not a menu of disabled items.
    host.listEmpty = true;
    EXPECT_EQ(preview.BuildContextMenu(), nullptr);
    host.listEmpty = false;

    // Searches the menu and its submenus level by level for an item whose data holds the id.
    // Entries that open a submenu are queued and never returned themselves.
    const auto find = [](QMenu& menu, int id) -> QAction* {
        std::vector<QMenu*> menus{&menu};
        // An index rather than an iterator, since push_back inside the loop may move the vector's
        // storage.
        for (std::size_t i = 0; i < menus.size(); ++i)
            for (QAction* action : menus[i]->actions()) {
                if (action->menu() != nullptr)
                    menus.push_back(action->menu());
                else if (action->data().toInt() == id)
                    return action;
            }
        return nullptr;
    };
    auto menu = preview.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    // The rotate items are left out, not merely disabled, while the shown document has OCR off.
    EXPECT_EQ(find(*menu, ID_PREVIEW_ROTATE_LEFT), nullptr);
    ASSERT_NE(find(*menu, ID_PREVIEW_SPLIT), nullptr);
    EXPECT_FALSE(find(*menu, ID_PREVIEW_SPLIT)->isEnabled());
    EXPECT_FALSE(find(*menu, ID_PREVIEW_REMOVE_SELECTED)->isEnabled());
    // The modes exclude each other: table is checked at the start and the other four are not.
    for (int id : {ID_PREVIEW_MODE_TABLE, ID_PREVIEW_MODE_IMAGE, ID_PREVIEW_MODE_ROW, ID_PREVIEW_MODE_COLUMN,
                   ID_PREVIEW_MODE_REMOVE})
        EXPECT_EQ(find(*menu, id)->isChecked(), id == ID_PREVIEW_MODE_TABLE) << id;

    preview.RunCommand(ID_PREVIEW_MODE_COLUMN);
    EXPECT_EQ(preview.Editor().mode, EDITMODE_ADD_COLUMN_LINE);
    host.ocr = true;
    // A new menu is built to see the new mode and OCR answer. The old menu is destroyed by the
    // assignment, and actions found in it must not be used afterwards.
    menu = preview.BuildContextMenu();
    ASSERT_NE(find(*menu, ID_PREVIEW_ROTATE_LEFT), nullptr);
    // Looked up by its label, because find returns only items without a submenu.
    bool rotateMenu = false;
    for (QAction* action : menu->actions())
        rotateMenu = rotateMenu || (action->menu() != nullptr && action->text() == QStringLiteral("Rotate"));
    EXPECT_TRUE(rotateMenu);
    for (int id : {ID_PREVIEW_MODE_TABLE, ID_PREVIEW_MODE_IMAGE, ID_PREVIEW_MODE_ROW, ID_PREVIEW_MODE_COLUMN,
                   ID_PREVIEW_MODE_REMOVE})
        EXPECT_EQ(find(*menu, id)->isChecked(), id == ID_PREVIEW_MODE_COLUMN) << id;
    preview.RunCommand(ID_PREVIEW_ZOOM_OUT);
    EXPECT_EQ(host.zoomed, -12);
}

// Each analysis item runs the command its submenu and label name, once, and
// the old cells' selection goes with the table the command rebuilds.
TEST_F(PDFPreviewTest, EachAnalysisItemRunsTheCommandItNames)
{
    struct Case {
        const char* submenu;
        const char* item;
        const char* command;
    };
    const Case cases[] = {
        {"Analyze by table border", "Selected area", "selected by border"},
        {"Analyze by data structure", "Selected area", "selected by structure"},
        {"Analyze by individual data", "Selected area", "selected by data"},
        {"Analyze by table border", "All areas", "all by border"},
        {"Analyze by data structure", "All areas", "all by structure"},
        {"Analyze by individual data", "All areas", "all by data"},
    };
    // Serves only as an address for the selection to point to; it is never added to a document.
    PageArea area;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.submenu) + " / " + c.item);
        const std::unique_ptr<QMenu> menu = preview.BuildContextMenu();
        ASSERT_NE(menu, nullptr);
        QAction* chosen = nullptr;
        // Both labels are needed, since "Selected area" and "All areas" each occur in three
        // submenus.
        for (QAction* entry : menu->actions())
            if (entry->menu() != nullptr && entry->text() == QLatin1String(c.submenu))
                for (QAction* action : entry->menu()->actions())
                    if (action->text() == QLatin1String(c.item))
                        chosen = action;
        ASSERT_NE(chosen, nullptr);
        // Emptied for each case, so that equality with a one-element list proves the command ran
        // once and no other ran with it.
        host.analysed.clear();
        // Set again each time because the previous command cleared it. The last command clears it
        // too, so the preview keeps no pointer to the local area.
        preview.Editor().cellSelection.area = &area;
        preview.RunCommand(chosen->data().toInt());
        EXPECT_EQ(host.analysed, std::vector<std::string>{c.command});
        EXPECT_EQ(preview.Editor().cellSelection.area, nullptr);
    }
}

// A conversion reads the areas page by page: changing them halfway would
// convert the first pages with the old areas and the rest with the new.
TEST_F(PDFPreviewTest, WhileAreaEditingIsLockedOnlyTheZoomIsOfferedAndDragsDrawNothing)
{
    editorHost.SetDocument(&item);
    QImage page(552, 464, QImage::Format_RGB32);
    page.fill(Qt::white);
    preview.SetPageBitmap(page);
    // Brings the rotate items into the menu, so they are among the items counted as disabled
    // below.
    host.ocr = true;
    const auto drag = [this] {
        // Builds the events by hand to control both button arguments: a move names no button of
        // its own but reports the left one as held, and the release reports none held.
        const auto send = [this](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
            QMouseEvent event(type, QPointF(at), QPointF(preview.mapToGlobal(at)), button, held, Qt::NoModifier);
            QCoreApplication::sendEvent(&preview, &event);
        };
        send(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(200, 180), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseMove, QPoint(300, 250), Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, QPoint(300, 250), Qt::LeftButton, Qt::NoButton);
    };

    host.locked = true;
    auto menu = preview.BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<QMenu*> menus{menu.get()};
    int disabled = 0;
    for (std::size_t i = 0; i < menus.size(); ++i)
        for (QAction* action : menus[i]->actions()) {
            if (action->menu() != nullptr) {
                menus.push_back(action->menu());
            } else if (!action->isSeparator()) {
                const int id = action->data().toInt();
                EXPECT_EQ(action->isEnabled(), id == ID_PREVIEW_ZOOM_IN || id == ID_PREVIEW_ZOOM_OUT) << id;
                // The count keeps the loop from passing on a menu that lost its items.
                disabled += !action->isEnabled();
            }
        }
    EXPECT_EQ(disabled, 22);  // every item but the two of the zoom
    drag();
    EXPECT_TRUE(editorHost.GetPageAreas(1).empty());

    host.locked = false;
    // The counter-check: the same drag from (100, 100) to (300, 250) adds one area once the lock
    // is off, so the empty result above came from the lock.
    drag();
    EXPECT_EQ(editorHost.GetPageAreas(1).size(), 1u);
}

TEST_F(PDFPreviewTest, PressesMoveTheFocusToTheFileListReleasesDoNot)
{
    // (5, 200) lies on no link, so the focus is the only thing a press may change here.
    QTest::mousePress(&preview, Qt::LeftButton, {}, QPoint(5, 200));
    EXPECT_EQ(host.focusMoves, 1);
    QTest::mouseRelease(&preview, Qt::LeftButton, {}, QPoint(5, 200));
    EXPECT_EQ(host.focusMoves, 1);
    QTest::mouseDClick(&preview, Qt::LeftButton, {}, QPoint(5, 200));
    // A double click arrives as several events, so only a lower bound is checked.
    EXPECT_GE(host.focusMoves, 2);
    EXPECT_TRUE(catcher.opened.empty());
}

TEST_F(PDFPreviewTest, TheWheelReportsASigned16BitDelta)
{
    // The angle is the fourth argument, and -120 is one notch towards the user. The sign has to
    // survive: read as an unsigned 16-bit number it would be 65416.
    QWheelEvent wheel(QPointF(10, 10), preview.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&preview, &wheel);
    EXPECT_EQ(host.wheel, -120);
}

}  // namespace

#include "PDFPreviewTest.moc"

namespace {

// A page is undetected until a table area is added to it; a page out of
// range, no document and a locked one without passwords answer false.
TEST(DocumentAreaServices, IsPageUndetectedFollowsTheRecordsBits)
{
    CDocumentItem item;
    item.SetPageCount(3);
    ViewHost services;  // the services with a fixed view mapping
    EXPECT_FALSE(services.IsPageUndetected(1)) << "no document";
    services.SetDocument(&item);
    auto table = std::make_unique<PageArea>();
    table->areaKind = AREA_TABLE;
    table->x = 10, table->y = 10, table->width = 100, table->height = 50, table->page = 2;
    // Added to the item rather than through the services, which must therefore read the state from
    // the document they were given.
    item.AddArea(std::move(table));
    auto image = std::make_unique<PageArea>();
    // An image area does not count as detection, so page 3 is still expected to be undetected.
    image->areaKind = AREA_IMAGE;
    image->x = 10, image->y = 10, image->width = 100, image->height = 50, image->page = 3;
    item.AddArea(std::move(image));
    // Pages 0 and 4 lie just outside the valid range of 1 to 3.
    const struct {
        int page;
        bool undetected;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, false}};
    for (const auto& c : cases)
        EXPECT_EQ(services.IsPageUndetected(c.page), c.undetected) << c.page;
    // Page 1 answered true a moment ago, so the lock alone turns the answer to false.
    item.locked = 1;
    EXPECT_FALSE(services.IsPageUndetected(1)) << "locked without passwords";
    services.SetDocument(nullptr);
}

}  // namespace

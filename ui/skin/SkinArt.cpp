/*
 * Ties the numbers of the skin's pictures to their sizes and painters, and serves them as images,
 * pixmaps, icons and cursors. A request looks its number up in one table, runs the painter found
 * there and, for pixmaps and icons, keeps the result in a cache, so later requests skip the
 * painting. Sharper versions for dense screens are made by opening an art::ScopedPaintScale around
 * the same painters and are cached by number and scale. The caches are emptied by a Qt post
 * routine, and an unknown number yields a null or empty result, or the arrow for a cursor.
 */
#include "ui/skin/SkinArt.h"

#include "ui/skin/ArtKit.h"
#include "ui/skin/ArtPainters.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace {

using art::Glyph;

// One row of the table: what the catalogue tells callers, and the painter that stays private to
// this code. The size in the entry is not passed to the painter, so the two must be changed
// together.
struct Drawing {
    SkinArtEntry entry;
    // A plain function pointer is enough because the lambdas in the table capture nothing;
    // painters that need arguments are wrapped in such a lambda with the values written in.
    QImage (*paint)();
};

// Shortens the table rows for the area tools. The 112 by 32 here must agree with the size those
// rows list.
QImage AreaTool(Glyph glyph)
{
    return art::GlyphStrip(112, 32, glyph);
}

// Every picture with its size and its painter, in resource-number order. The
// sizes are the ones the windows lay their pieces out by; the tests check each
// drawing against them.
const Drawing kDrawings[] = {
    {{128, SkinArtKind::Icon, {128, 128}, "program icon"}, [] { return art::ProgramIcon(128); }},
    {{131, SkinArtKind::Bitmap, {135, 45}, "scroll-bar skin, 9 x 3 cells"}, art::ScrollBarSkin},
    {{132, SkinArtKind::Bitmap, {1, 32}, "header right edge"}, art::HeaderRightEdge},
    {{133, SkinArtKind::Bitmap, {1, 32}, "header middle"}, art::HeaderMiddle},
    {{134, SkinArtKind::Bitmap, {1, 32}, "header left edge"}, art::HeaderLeftEdge},
    {{142, SkinArtKind::Icon, {24, 24}, "document"}, art::DocumentIcon},
    {{145, SkinArtKind::Bitmap, {292, 10}, "progress background"}, [] { return art::ProgressBackground(292); }},
    {{146, SkinArtKind::Bitmap, {292, 10}, "progress fill"}, [] { return art::ProgressFill(292); }},
    {{147, SkinArtKind::Icon, {24, 24}, "locked document"}, art::LockIcon},
    {{153, SkinArtKind::Strip, {72, 18}, "Min"}, [] { return art::CaptionStrip(Glyph::Minimise, false); }},
    {{156, SkinArtKind::Bitmap, {6, 27}, "bottom-left corner"}, art::BottomLeftCorner},
    {{157, SkinArtKind::Bitmap, {6, 1}, "left edge"}, art::EdgeLeft},
    {{159, SkinArtKind::Bitmap, {1, 22}, "strip under the preview"}, art::PreviewStrip},
    {{160, SkinArtKind::Bitmap, {1, 1}, "line colour"}, art::LineColour},
    {{161, SkinArtKind::Bitmap, {1, 32}, "title bar middle"}, art::TitleMiddle},
    {{162, SkinArtKind::Bitmap, {20, 22}, "grip corner"}, art::GripCorner},
    {{163, SkinArtKind::Bitmap, {6, 1}, "right edge"}, art::EdgeRight},
    {{164, SkinArtKind::Bitmap, {100, 32}, "title bar right"}, art::TitleRight},
    {{165, SkinArtKind::Strip, {448, 62}, "Add"}, [] { return art::ToolStrip(QStringLiteral("Add"), Glyph::AddDocument); }},
    {{166, SkinArtKind::Strip, {448, 62}, "Clear"}, [] { return art::ToolStrip(QStringLiteral("Clear"), Glyph::ClearList); }},
    {{167, SkinArtKind::Strip, {448, 62}, "Convert"}, [] { return art::ToolStrip(QStringLiteral("Convert"), Glyph::Convert); }},
    {{168, SkinArtKind::Strip, {448, 62}, "Remove"}, [] { return art::ToolStrip(QStringLiteral("Remove"), Glyph::RemoveDocument); }},
    {{169, SkinArtKind::Strip, {120, 30}, "Next"}, [] { return art::GlyphStrip(120, 30, Glyph::ChevronRight); }},
    {{170, SkinArtKind::Strip, {120, 30}, "Prev"}, [] { return art::GlyphStrip(120, 30, Glyph::ChevronLeft); }},
    {{171, SkinArtKind::Strip, {112, 30}, "In"}, [] { return art::GlyphStrip(112, 30, Glyph::ZoomIn); }},
    {{172, SkinArtKind::Strip, {112, 30}, "Out"}, [] { return art::GlyphStrip(112, 30, Glyph::ZoomOut); }},
    {{173, SkinArtKind::Strip, {72, 18}, "Close"}, [] { return art::CaptionStrip(Glyph::Close, true); }},
    {{174, SkinArtKind::Strip, {72, 18}, "Help"}, [] { return art::CaptionStrip(Glyph::Question, false); }},
    {{175, SkinArtKind::Strip, {72, 18}, "Restore"}, [] { return art::CaptionStrip(Glyph::Restore, false); }},
    {{176, SkinArtKind::Strip, {72, 18}, "Max"}, [] { return art::CaptionStrip(Glyph::Maximise, false); }},
    {{178, SkinArtKind::Strip, {280, 24}, "Browse"}, [] { return art::TextStrip(280, 24, QStringLiteral("Browse")); }},
    {{179, SkinArtKind::Strip, {280, 24}, "Open"}, [] { return art::TextStrip(280, 24, QStringLiteral("Open")); }},
    {{180, SkinArtKind::Strip, {360, 24}, "Option"}, [] { return art::TextStrip(360, 24, QStringLiteral("Option")); }},
    {{181, SkinArtKind::Bitmap, {1, 62}, "navigation fill"}, art::NavigationFill},
    {{182, SkinArtKind::Bitmap, {1, 1}, "left panel fill"}, art::LeftPanelFill},
    {{183, SkinArtKind::Bitmap, {278, 62}, "page-navigation panel"}, art::NavigationPanel},
    {{184, SkinArtKind::Bitmap, {458, 283}, "settings panel"}, art::SettingsPanel},
    {{195, SkinArtKind::Strip, {300, 23}, "installer Cancel"}, [] { return art::TextStrip(300, 23, QStringLiteral("Cancel")); }},
    {{196, SkinArtKind::Strip, {300, 23}, "Update"}, [] { return art::TextStrip(300, 23, QStringLiteral("Update")); }},
    {{199, SkinArtKind::Bitmap, {227, 10}, "download progress background"}, [] { return art::ProgressBackground(227); }},
    {{200, SkinArtKind::Bitmap, {227, 10}, "download progress fill"}, [] { return art::ProgressFill(227); }},
    {{201, SkinArtKind::Bitmap, {306, 370}, "password picture"}, art::PasswordPicture},
    {{202, SkinArtKind::Strip, {448, 62}, "Cancel"}, [] { return art::ToolStrip(QStringLiteral("Cancel"), Glyph::Stop); }},
    {{203, SkinArtKind::Bitmap, {150, 281}, "update dialog picture"}, art::UpdatePicture},
    {{204, SkinArtKind::Bitmap, {393, 273}, "About picture"}, art::AboutPicture},
    {{205, SkinArtKind::Bitmap, {5, 5}, "window corner, shape key outside"}, art::FrameCorner},
    {{211, SkinArtKind::Bitmap, {300, 32}, "title bar left"}, art::TitleLeft},
    {{217, SkinArtKind::Bitmap, {180, 23}, "combo face, disabled"}, [] { return art::ComboFace(false); }},
    {{219, SkinArtKind::Bitmap, {180, 23}, "combo face"}, [] { return art::ComboFace(true); }},
    {{226, SkinArtKind::Icon, {16, 16}, "check box, checked"}, [] { return art::CheckBoxIcon(true, true); }},
    {{227, SkinArtKind::Icon, {16, 16}, "check box, unchecked"}, [] { return art::CheckBoxIcon(false, true); }},
    {{228, SkinArtKind::Icon, {16, 16}, "check box, disabled checked"}, [] { return art::CheckBoxIcon(true, false); }},
    {{229, SkinArtKind::Icon, {16, 16}, "check box, disabled unchecked"}, [] { return art::CheckBoxIcon(false, false); }},
    {{230, SkinArtKind::Strip, {264, 16}, "radio All Pages"}, [] { return art::RadioStrip(66 * 4, QStringLiteral("All Pages")); }},
    {{234, SkinArtKind::Strip, {528, 16}, "radio page range"}, [] { return art::RadioStrip(132 * 4, QStringLiteral("Page Range")); }},
    {{238, SkinArtKind::Strip, {360, 24}, "OCR Option"}, [] { return art::TextStrip(360, 24, QStringLiteral("OCR Option")); }},
    {{241, SkinArtKind::Strip, {112, 32}, "Rotate Left"}, [] { return AreaTool(Glyph::RotateLeft); }},
    {{242, SkinArtKind::Strip, {112, 32}, "Rotate Right"}, [] { return AreaTool(Glyph::RotateRight); }},
    {{253, SkinArtKind::Bitmap, {1, 32}, "area tool bar"}, art::AreaToolBar},
    {{256, SkinArtKind::Strip, {112, 32}, "area Help"}, [] { return AreaTool(Glyph::Question); }},
    {{257, SkinArtKind::Strip, {112, 32}, "Delete Grid"}, [] { return AreaTool(Glyph::DeleteArea); }},
    {{258, SkinArtKind::Strip, {112, 32}, "Recognize Table"}, [] { return AreaTool(Glyph::DetectTable); }},
    {{260, SkinArtKind::Strip, {112, 32}, "Draw Table"}, [] { return AreaTool(Glyph::DrawTable); }},
    {{261, SkinArtKind::Strip, {112, 32}, "Draw Image"}, [] { return AreaTool(Glyph::DrawImage); }},
    {{266, SkinArtKind::Cursor, {32, 32}, "remove-line cursor"}, art::RemoveLineCursor},
    {{267, SkinArtKind::Strip, {112, 32}, "Delete Line"}, [] { return AreaTool(Glyph::DeleteLine); }},
    {{268, SkinArtKind::Strip, {112, 32}, "Add Hori Line"}, [] { return AreaTool(Glyph::AddHorizontalLine); }},
    {{269, SkinArtKind::Strip, {112, 32}, "Merge Cells"}, [] { return AreaTool(Glyph::MergeCells); }},
    {{270, SkinArtKind::Strip, {112, 32}, "Split Cells"}, [] { return AreaTool(Glyph::SplitCells); }},
    {{271, SkinArtKind::Strip, {112, 32}, "Add Vert Line"}, [] { return AreaTool(Glyph::AddVerticalLine); }},
    {{275, SkinArtKind::Bitmap, {180, 55}, "maker's logo"}, art::MakerLogo},
    {{276, SkinArtKind::Bitmap, {128, 128}, "product icon"}, art::ProductPicture},
    {{277, SkinArtKind::Strip, {264, 23}, "update Cancel"}, [] { return art::TextStrip(264, 23, QStringLiteral("Cancel")); }},
    {{278, SkinArtKind::Strip, {300, 23}, "skip version"}, [] { return art::TextStrip(300, 23, QStringLiteral("Skip")); }},
    {{279, SkinArtKind::Bitmap, {20, 20}, "advertisement close box"}, art::AdvertCloseBox},
};


// Both caches are emptied when the application ends, before the platform
// that the pixmaps belong to goes away.
std::map<int, QPixmap>& PixmapCache();
std::map<std::pair<int, int>, QPixmap>& ScaledPixmapCache();
// The three accessors are declared ahead because they and the clean-up function below refer to one
// another.
std::map<int, QIcon>& IconCache();

// Each accessor calls this, so the first use of one of the caches registers a single clean-up for
// all three. The static flag makes later calls do nothing.
void RegisterCacheCleanup()
{
    static const bool registered = [] {
        // Qt runs post routines while the application object is being destroyed. The accessors
        // must be called inside the routine, not while registering it: they call back into this
        // function, and entering the initialiser of the same static again is undefined behaviour.
        // When the routine runs, the flag is long set.
        qAddPostRoutine([] {
            PixmapCache().clear();
            ScaledPixmapCache().clear();
            IconCache().clear();
        });
        return true;
    }();
    (void)registered;
}

// Holds the pixmaps that SkinBitmap makes, keyed by picture number. A function-local static is
// built on first use, so it does not depend on the order in which globals are initialised.
std::map<int, QPixmap>& PixmapCache()
{
    static std::map<int, QPixmap> cache;
    RegisterCacheCleanup();
    return cache;
}

// Keyed by picture number and whole-number scale, so a window moved between screens of different
// density finds both versions. Scale 1 is not stored here, as SkinBitmapForRatio leaves it to
// SkinBitmap.
std::map<std::pair<int, int>, QPixmap>& ScaledPixmapCache()
{
    static std::map<std::pair<int, int>, QPixmap> cache;
    RegisterCacheCleanup();
    return cache;
}

// Holds finished icons by number; the program icon's entry contains several sizes.
std::map<int, QIcon>& IconCache()
{
    static std::map<int, QIcon> cache;
    RegisterCacheCleanup();
    return cache;
}

}  // namespace

const std::vector<SkinArtEntry>& SkinCatalogue()
{
    // Copied out of the table once, on the first call, and constant from then on. That keeps the
    // pointers FindSkinArt hands out valid, because the vector never grows or moves its entries
    // again.
    static const std::vector<SkinArtEntry> catalogue = [] {
        std::vector<SkinArtEntry> entries;
        for (const Drawing& drawing : kDrawings)
            entries.push_back(drawing.entry);
        return entries;
    }();
    return catalogue;
}

// Searches the catalogue from the start and returns null for an unknown number, which callers must
// test for. The entry belongs to the catalogue and must not be deleted.
const SkinArtEntry* FindSkinArt(int id)
{
    for (const SkinArtEntry& entry : SkinCatalogue()) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// Paints anew on each call and caches nothing. The pixel size follows the paint scale open on the
// calling thread, so SkinBitmapForRatio gets a larger image from the same painter. An unknown
// number gives a null image.
QImage RenderSkinArt(int id)
{
    for (const Drawing& drawing : kDrawings) {
        if (drawing.entry.id == id)
            return drawing.paint();
    }
    return {};
}

// The program icon is the one picture whose painter takes a size. Other numbers ignore the
// argument and come back in the size the table lists, so a caller asking for 32 may receive 24.
QImage RenderSkinIcon(int id, int size)
{
    if (id == 128)
        return art::ProgramIcon(size);
    (void)size;
    return RenderSkinArt(id);
}

QPixmap SkinBitmap(int id)
{
    std::map<int, QPixmap>& cache = PixmapCache();
    const auto found = cache.find(id);
    if (found != cache.end())
        return found->second;
    const QImage image = RenderSkinArt(id);
    // A null image is returned without being cached, so unknown numbers leave no empty entries
    // behind.
    if (image.isNull())
        return {};
    return cache.emplace(id, QPixmap::fromImage(image)).first->second;
}

QPixmap SkinBitmapForRatio(int id, qreal ratio)
{
    // The frame corner is read pixel by pixel as the window's shape, and the
    // cursor's hot spot is in pixels: both are painted pixel by pixel.
    constexpr int kFrameCornerId = 205;
    // Rounds up to a whole scale, so that a picture is shrunk rather than enlarged on screen: 1.25
    // gives 2. The 0.01 absorbs small excesses, so 1.005 stays at 1. The clamp holds the result
    // between 1 and 4, which also limits how many versions of a picture the cache can hold.
    const int scale = std::clamp(static_cast<int>(std::ceil(ratio - 0.01)), 1, 4);
    const SkinArtEntry* entry = FindSkinArt(id);
    // Unknown numbers also go this way, and SkinBitmap returns a null pixmap for them. Nothing
    // that reaches the code below lacks an entry.
    if (scale == 1 || entry == nullptr || entry->kind == SkinArtKind::Cursor || id == kFrameCornerId)
        return SkinBitmap(id);
    std::map<std::pair<int, int>, QPixmap>& cache = ScaledPixmapCache();
    const auto found = cache.find({id, scale});
    if (found != cache.end())
        return found->second;
    // Must be alive while RenderSkinArt runs, because NewImage reads the scale when it creates the
    // image; the destructor puts the earlier scale back on return. At scale 2 the 393 by 273 About
    // picture is painted with 786 by 546 pixels.
    const art::ScopedPaintScale paintScale(scale);
    QPixmap pixmap = QPixmap::fromImage(RenderSkinArt(id));
    // With the ratio set, the pixmap still measures its table size in layout units and only its
    // pixels are denser.
    pixmap.setDevicePixelRatio(scale);
    return cache.emplace(std::pair{id, scale}, pixmap).first->second;
}

QIcon SkinIcon(int id)
{
    const SkinArtEntry* entry = FindSkinArt(id);
    // A number that exists but is not an icon, such as 131, gets an empty icon just as an unknown
    // one does.
    if (!entry || entry->kind != SkinArtKind::Icon)
        return {};
    std::map<int, QIcon>& cache = IconCache();
    const auto found = cache.find(id);
    if (found != cache.end())
        return found->second;
    QIcon icon;
    // The program icon receives a separately painted pixmap for each listed size, so QIcon can
    // pick a close match instead of scaling one picture. The other icons have one size and share
    // the pixmap already held by SkinBitmap.
    if (id == 128) {
        for (const int size : kProgramIconSizes)
            icon.addPixmap(QPixmap::fromImage(RenderSkinIcon(id, size)));
    } else {
        icon.addPixmap(SkinBitmap(id));
    }
    return cache.emplace(id, icon).first->second;
}

QCursor SkinCursor(int id)
{
    // 266 is the single cursor in the table; other numbers fall back to the ordinary arrow instead
    // of failing.
    if (id != 266)
        return QCursor(Qt::ArrowCursor);
    // The hot spot must stay on pixel (15, 15), where the strokes of RemoveLineCursor cross. If
    // the drawing moves and the constant does not, clicks land beside the cross.
    return QCursor(SkinBitmap(id), kRemoveLineCursorHotSpot.x(), kRemoveLineCursorHotSpot.y());
}

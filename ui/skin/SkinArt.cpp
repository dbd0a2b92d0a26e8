#include "ui/skin/SkinArt.h"

#include "ui/skin/ArtPieces.h"

#include <QCoreApplication>
#include <map>

namespace {

using art::Glyph;

struct Drawing {
    int id;
    QImage (*paint)();
};

// Catalogue and painters side by side: sizes are the ones the windows lay
// their pieces out by, and the tests check each drawing against them.
const std::vector<SkinArtEntry> kCatalogue = {
    {128, SkinArtKind::Icon, {128, 128}, "program icon"},
    {131, SkinArtKind::Bitmap, {135, 45}, "scroll-bar skin, 9 x 3 cells"},
    {132, SkinArtKind::Bitmap, {1, 32}, "header right edge"},
    {133, SkinArtKind::Bitmap, {1, 32}, "header middle"},
    {134, SkinArtKind::Bitmap, {1, 32}, "header left edge"},
    {142, SkinArtKind::Icon, {24, 24}, "document"},
    {145, SkinArtKind::Bitmap, {292, 10}, "progress background"},
    {146, SkinArtKind::Bitmap, {292, 10}, "progress fill"},
    {147, SkinArtKind::Icon, {24, 24}, "locked document"},
    {153, SkinArtKind::Strip, {72, 18}, "Min"},
    {156, SkinArtKind::Bitmap, {6, 27}, "bottom-left corner"},
    {157, SkinArtKind::Bitmap, {6, 1}, "left edge"},
    {159, SkinArtKind::Bitmap, {1, 22}, "strip under the preview"},
    {160, SkinArtKind::Bitmap, {1, 1}, "line colour"},
    {161, SkinArtKind::Bitmap, {1, 32}, "title bar middle"},
    {162, SkinArtKind::Bitmap, {20, 22}, "grip corner"},
    {163, SkinArtKind::Bitmap, {6, 1}, "right edge"},
    {164, SkinArtKind::Bitmap, {100, 32}, "title bar right"},
    {165, SkinArtKind::Strip, {448, 62}, "Add"},
    {166, SkinArtKind::Strip, {448, 62}, "Clear"},
    {167, SkinArtKind::Strip, {448, 62}, "Convert"},
    {168, SkinArtKind::Strip, {448, 62}, "Remove"},
    {169, SkinArtKind::Strip, {120, 30}, "Next"},
    {170, SkinArtKind::Strip, {120, 30}, "Prev"},
    {171, SkinArtKind::Strip, {112, 30}, "In"},
    {172, SkinArtKind::Strip, {112, 30}, "Out"},
    {173, SkinArtKind::Strip, {72, 18}, "Close"},
    {174, SkinArtKind::Strip, {72, 18}, "Help"},
    {175, SkinArtKind::Strip, {72, 18}, "Restore"},
    {176, SkinArtKind::Strip, {72, 18}, "Max"},
    {178, SkinArtKind::Strip, {280, 24}, "Browse"},
    {179, SkinArtKind::Strip, {280, 24}, "Open"},
    {180, SkinArtKind::Strip, {360, 24}, "Option"},
    {181, SkinArtKind::Bitmap, {1, 62}, "navigation fill"},
    {182, SkinArtKind::Bitmap, {1, 1}, "left panel fill"},
    {183, SkinArtKind::Bitmap, {278, 62}, "page-navigation panel"},
    {184, SkinArtKind::Bitmap, {458, 283}, "settings panel"},
    {195, SkinArtKind::Strip, {300, 23}, "installer Cancel"},
    {196, SkinArtKind::Strip, {300, 23}, "Update"},
    {199, SkinArtKind::Bitmap, {227, 10}, "download progress background"},
    {200, SkinArtKind::Bitmap, {227, 10}, "download progress fill"},
    {201, SkinArtKind::Bitmap, {306, 370}, "password picture"},
    {202, SkinArtKind::Strip, {448, 62}, "Cancel"},
    {203, SkinArtKind::Bitmap, {150, 281}, "update dialog picture"},
    {204, SkinArtKind::Bitmap, {393, 273}, "About picture"},
    {205, SkinArtKind::Bitmap, {5, 5}, "window corner, shape key outside"},
    {211, SkinArtKind::Bitmap, {300, 32}, "title bar left"},
    {217, SkinArtKind::Bitmap, {180, 23}, "combo face, disabled"},
    {219, SkinArtKind::Bitmap, {180, 23}, "combo face"},
    {226, SkinArtKind::Icon, {16, 16}, "check box, checked"},
    {227, SkinArtKind::Icon, {16, 16}, "check box, unchecked"},
    {228, SkinArtKind::Icon, {16, 16}, "check box, disabled checked"},
    {229, SkinArtKind::Icon, {16, 16}, "check box, disabled unchecked"},
    {230, SkinArtKind::Strip, {264, 16}, "radio All Pages"},
    {234, SkinArtKind::Strip, {528, 16}, "radio page range"},
    {238, SkinArtKind::Strip, {360, 24}, "OCR Option"},
    {241, SkinArtKind::Strip, {112, 32}, "Rotate Left"},
    {242, SkinArtKind::Strip, {112, 32}, "Rotate Right"},
    {253, SkinArtKind::Bitmap, {1, 32}, "area tool bar"},
    {256, SkinArtKind::Strip, {112, 32}, "area Help"},
    {257, SkinArtKind::Strip, {112, 32}, "Delete Grid"},
    {258, SkinArtKind::Strip, {112, 32}, "Recognize Table"},
    {260, SkinArtKind::Strip, {112, 32}, "Draw Table"},
    {261, SkinArtKind::Strip, {112, 32}, "Draw Image"},
    {266, SkinArtKind::Cursor, {32, 32}, "remove-line cursor"},
    {267, SkinArtKind::Strip, {112, 32}, "Delete Line"},
    {268, SkinArtKind::Strip, {112, 32}, "Add Hori Line"},
    {269, SkinArtKind::Strip, {112, 32}, "Merge Cells"},
    {270, SkinArtKind::Strip, {112, 32}, "Split Cells"},
    {271, SkinArtKind::Strip, {112, 32}, "Add Vert Line"},
    {275, SkinArtKind::Bitmap, {180, 55}, "maker's logo"},
    {276, SkinArtKind::Bitmap, {128, 128}, "product icon"},
    {277, SkinArtKind::Strip, {264, 23}, "update Cancel"},
    {278, SkinArtKind::Strip, {300, 23}, "skip version"},
    {279, SkinArtKind::Bitmap, {20, 20}, "advertisement close box"},
};

QImage AreaTool(Glyph glyph)
{
    return art::GlyphStrip(112, 32, glyph);
}

const std::map<int, QImage (*)()>& Painters()
{
    static const std::map<int, QImage (*)()> painters = {
        {128, [] { return art::ProgramIcon(128); }},
        {131, art::ScrollBarSkin},
        {132, art::HeaderRightEdge},
        {133, art::HeaderMiddle},
        {134, art::HeaderLeftEdge},
        {142, art::DocumentIcon},
        {145, [] { return art::ProgressBackground(292); }},
        {146, [] { return art::ProgressFill(292); }},
        {147, art::LockIcon},
        {153, [] { return art::CaptionStrip(Glyph::Minimise, false); }},
        {156, art::BottomLeftCorner},
        {157, art::EdgeLeft},
        {159, art::PreviewStrip},
        {160, art::LineColour},
        {161, art::TitleMiddle},
        {162, art::GripCorner},
        {163, art::EdgeRight},
        {164, art::TitleRight},
        {165, [] { return art::ToolStrip(QStringLiteral("Add"), Glyph::AddDocument); }},
        {166, [] { return art::ToolStrip(QStringLiteral("Clear"), Glyph::ClearList); }},
        {167, [] { return art::ToolStrip(QStringLiteral("Convert"), Glyph::Convert); }},
        {168, [] { return art::ToolStrip(QStringLiteral("Remove"), Glyph::RemoveDocument); }},
        {169, [] { return art::GlyphStrip(120, 30, Glyph::ChevronRight); }},
        {170, [] { return art::GlyphStrip(120, 30, Glyph::ChevronLeft); }},
        {171, [] { return art::GlyphStrip(112, 30, Glyph::ZoomIn); }},
        {172, [] { return art::GlyphStrip(112, 30, Glyph::ZoomOut); }},
        {173, [] { return art::CaptionStrip(Glyph::Close, true); }},
        {174, [] { return art::CaptionStrip(Glyph::Question, false); }},
        {175, [] { return art::CaptionStrip(Glyph::Restore, false); }},
        {176, [] { return art::CaptionStrip(Glyph::Maximise, false); }},
        {178, [] { return art::TextStrip(280, 24, QStringLiteral("Browse")); }},
        {179, [] { return art::TextStrip(280, 24, QStringLiteral("Open")); }},
        {180, [] { return art::TextStrip(360, 24, QStringLiteral("Option")); }},
        {181, art::NavigationFill},
        {182, art::LeftPanelFill},
        {183, art::NavigationPanel},
        {184, art::SettingsPanel},
        {195, [] { return art::TextStrip(300, 23, QStringLiteral("Cancel")); }},
        {196, [] { return art::TextStrip(300, 23, QStringLiteral("Update")); }},
        {199, [] { return art::ProgressBackground(227); }},
        {200, [] { return art::ProgressFill(227); }},
        {201, art::PasswordPicture},
        {202, [] { return art::ToolStrip(QStringLiteral("Cancel"), Glyph::Stop); }},
        {203, art::UpdatePicture},
        {204, art::AboutPicture},
        {205, art::FrameCorner},
        {211, art::TitleLeft},
        {217, [] { return art::ComboFace(false); }},
        {219, [] { return art::ComboFace(true); }},
        {226, [] { return art::CheckBoxIcon(true, true); }},
        {227, [] { return art::CheckBoxIcon(false, true); }},
        {228, [] { return art::CheckBoxIcon(true, false); }},
        {229, [] { return art::CheckBoxIcon(false, false); }},
        {230, [] { return art::RadioStrip(66 * 4, QStringLiteral("All Pages")); }},
        {234, [] { return art::RadioStrip(132 * 4, QStringLiteral("Page Range")); }},
        {238, [] { return art::TextStrip(360, 24, QStringLiteral("OCR Option")); }},
        {241, [] { return AreaTool(Glyph::RotateLeft); }},
        {242, [] { return AreaTool(Glyph::RotateRight); }},
        {253, art::AreaToolBar},
        {256, [] { return AreaTool(Glyph::Question); }},
        {257, [] { return AreaTool(Glyph::DeleteArea); }},
        {258, [] { return AreaTool(Glyph::DetectTable); }},
        {260, [] { return AreaTool(Glyph::DrawTable); }},
        {261, [] { return AreaTool(Glyph::DrawImage); }},
        {266, art::RemoveLineCursor},
        {267, [] { return AreaTool(Glyph::DeleteLine); }},
        {268, [] { return AreaTool(Glyph::AddHorizontalLine); }},
        {269, [] { return AreaTool(Glyph::MergeCells); }},
        {270, [] { return AreaTool(Glyph::SplitCells); }},
        {271, [] { return AreaTool(Glyph::AddVerticalLine); }},
        {275, art::MakerLogo},
        {276, art::ProductPicture},
        {277, [] { return art::TextStrip(264, 23, QStringLiteral("Cancel")); }},
        {278, [] { return art::TextStrip(300, 23, QStringLiteral("Skip")); }},
        {279, art::AdvertCloseBox},
    };
    return painters;
}

// Both caches are emptied when the application ends, before the platform
// that the pixmaps belong to goes away.
std::map<int, QPixmap>& PixmapCache();
std::map<int, QIcon>& IconCache();

void RegisterCacheCleanup()
{
    static const bool registered = [] {
        qAddPostRoutine([] {
            PixmapCache().clear();
            IconCache().clear();
        });
        return true;
    }();
    (void)registered;
}

std::map<int, QPixmap>& PixmapCache()
{
    static std::map<int, QPixmap> cache;
    RegisterCacheCleanup();
    return cache;
}

std::map<int, QIcon>& IconCache()
{
    static std::map<int, QIcon> cache;
    RegisterCacheCleanup();
    return cache;
}

}  // namespace

const std::vector<SkinArtEntry>& SkinCatalogue()
{
    return kCatalogue;
}

const SkinArtEntry* FindSkinArt(int id)
{
    for (const SkinArtEntry& entry : kCatalogue) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

QImage RenderSkinArt(int id)
{
    const auto found = Painters().find(id);
    return found == Painters().end() ? QImage() : found->second();
}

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
    if (image.isNull())
        return {};
    return cache.emplace(id, QPixmap::fromImage(image)).first->second;
}

QIcon SkinIcon(int id)
{
    const SkinArtEntry* entry = FindSkinArt(id);
    if (!entry || entry->kind != SkinArtKind::Icon)
        return {};
    std::map<int, QIcon>& cache = IconCache();
    const auto found = cache.find(id);
    if (found != cache.end())
        return found->second;
    QIcon icon;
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
    if (id != 266)
        return QCursor(Qt::ArrowCursor);
    return QCursor(SkinBitmap(id), kRemoveLineCursorHotSpot.x(), kRemoveLineCursorHotSpot.y());
}

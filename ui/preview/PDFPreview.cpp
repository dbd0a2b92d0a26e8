/*
 * Renders the preview into an off-screen image and routes the mouse by what is showing: password
 * hint, document page or start screen. Painting the start screen also rebuilds the link rectangles
 * that clicks and hovering are tested against. Over a page, presses, drags and moves go to the
 * area editor, whose result decides on a repaint. The context menu carries command ids, which
 * RunCommand turns into calls of the host or the editor. While the host reports area editing as
 * locked, the editor gets no mouse input and the menu keeps only zoom usable.
 */
#include "ui/preview/PDFPreview.h"

#include "ui/controls/RegistrySettings.h"
#include "ui/skin/SkinArt.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardPaths>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <cstdint>

namespace {

constexpr int kMaxAdvertSide = 1600;
// A picture at the size limit takes 1600 * 1600 * 4 = 10,240,000 bytes at 32 bits per pixel, about
// 9.8 MiB, so it fits this decoder limit.
constexpr int kAdvertAllocationMiB = 16;
constexpr QRgb kPasswordBackground = 0xFF952725;

// The start screen's fonts: points at 96 dpi.
QFont StartFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("Arial"));
    // The start screen is laid out at fixed pixel positions; a size in points would vary with the
    // screen's dpi and no longer match them.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Points times 96 / 72, in whole pixels: 10 points are 13.33, so 13; 18 are 24; 16 are 21.33, so
// 21.
const int kTextPixels = 13;   // 10 points
const int kTitlePixels = 24;  // 18 points
const int kHeadingPixels = 21;  // 16 points

// Text drawn with its top left at (x, y).
void DrawTextAt(QPainter& painter, qreal x, qreal y, const QString& text, const QFont& font, QColor colour)
{
    painter.setFont(font);
    painter.setPen(colour);
    // drawText takes the baseline, so the ascent is added to get there from the top edge.
    painter.drawText(QPointF(x, y + QFontMetricsF(font).ascent()), text);
}

QAction* AddItem(QMenu& menu, const QString& text, int id, bool checkable = false)
{
    QAction* action = menu.addAction(text);
    // The id travels in the action's data; mouseReleaseEvent reads it from the chosen action and
    // hands it to RunCommand.
    action->setData(id);
    if (checkable) {
        action->setCheckable(true);
        // Checkable items all start checked, even those that exclude each other; BuildContextMenu
        // hands the finished menu to the editor for adjustment.
        action->setChecked(true);
    }
    return action;
}

// A conversion reads the areas, rotations and detection state page by page:
// only the view may change meanwhile.
void DisableAllButZoom(QMenu& menu)
{
    for (QAction* action : menu.actions()) {
        if (action->menu() != nullptr) {
            // A submenu's own entry stays enabled, since greying the Zoom entry would make its two
            // items unreachable.
            DisableAllButZoom(*action->menu());
            continue;
        }
        const int id = action->data().toInt();
        if (!action->isSeparator() && id != ID_PREVIEW_ZOOM_IN && id != ID_PREVIEW_ZOOM_OUT)
            action->setEnabled(false);
    }
}

}  // namespace

QString AdvertCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

QImage LoadAdvertPicture(const QString& path)
{
    const QFileInfo file(path);
    // Both paths are canonical, so links and ".." are resolved before the prefix test. The added
    // slash keeps out a sibling folder: with /a/cache, the file /a/cache2/p.png would match
    // without it. A path that does not exist gives an empty string, which is refused.
    const QString folder = QFileInfo(AdvertCacheFolder()).canonicalFilePath();
    const QString canonical = file.canonicalFilePath();
    if (folder.isEmpty() || canonical.isEmpty() || !file.isFile() ||
        !canonical.startsWith(folder + QLatin1Char('/')))
        return {};
    QImageReader reader(canonical);
    reader.setAllocationLimit(kAdvertAllocationMiB);
    // Asked before any pixels are decoded; a reader that cannot tell the size returns an invalid
    // one, and the picture is refused.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxAdvertSide || size.height() > kMaxAdvertSide)
        return {};
    QImage picture = reader.read();
    // Measured again after decoding, because the size announced beforehand need not be that of the
    // image read.
    if (picture.isNull() || picture.width() > kMaxAdvertSide || picture.height() > kMaxAdvertSide)
        return {};
    return picture;
}

CPDFPreview::CPDFPreview(AreaEditorHost& editorHost, PreviewHost* host, AreaToolButtons* buttons, QWidget* parent)
    : QWidget(parent), editorHost(editorHost), host(host), buttons(buttons),
      editor(std::make_unique<CAreaEditor>(editorHost, buttons))
{
    // Without tracking, moves arrive only while a button is held, and the hover cursors and line
    // preview would not follow the pointer.
    setMouseTracking(true);
    // Render fills its whole buffer before drawing, so Qt is told to skip the background.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CPDFPreview::~CPDFPreview() = default;

// Also ends the password state, so a null bitmap leads to the start screen.
void CPDFPreview::SetPageBitmap(const QImage& bitmap)
{
    pageBitmap = bitmap;
    passwordShown = false;
    if (bitmap.isNull() && buttons != nullptr)
        DisableAreaEditButtons(*buttons);
    repaint();
}

void CPDFPreview::ShowPasswordHint()
{
    // Clearing the bitmap keeps hover moves from the editor: mouseMoveEvent tests the bitmap
    // before passwordShown.
    pageBitmap = QImage();
    passwordShown = true;
    repaint();
}

void CPDFPreview::ResetAreaSelection()
{
    editor->ResetAreaSelection();
    // update() only queues a paint, so a caller that resets just before it removes areas has them
    // painted after the change.
    update();
}

void CPDFPreview::SetAreaOverlaysPaused(bool paused)
{
    // Only Render acts on this flag; mouse input is held back separately, through the host's
    // IsAreaEditingLocked.
    overlaysPaused = paused;
    update();
}

void CPDFPreview::SetAdvertPicture(const QImage& picture, const QString& link)
{
    g_advertPicture = picture;
    advertLink = link;
    // The picture's links exist only once the queued paint has run Render on the start screen.
    update();
}

// Draws the hint in preference to a page, and a page in preference to the start screen. Only the
// start screen path rebuilds links, so in the other two states the list may hold old rectangles;
// the mouse handlers test the state before they use it.
QImage CPDFPreview::Render()
{
    // At the screen's pixel ratio, drawn in widget pixels: sharp when scaled.
    const qreal ratio = devicePixelRatioF();
    // At least one pixel each way, because a painter cannot work on an empty image. A width of 801
    // at ratio 1.5 gives 1201.5, cut to 1201.
    QImage buffer(std::max(static_cast<int>(width() * ratio), 1), std::max(static_cast<int>(height() * ratio), 1),
                  QImage::Format_RGB32);
    buffer.setDevicePixelRatio(ratio);
    const int w = width();
    const int h = height();
    if (passwordShown) {
        buffer.fill(kPasswordBackground);
        const QPixmap hint = SkinBitmapForRatio(201, ratio);
        // Centred by the plain bitmap's size, because the painter counts in widget pixels while
        // the bitmap drawn is picked for the ratio.
        const QSize hintSize = SkinBitmap(201).size();
        QPainter painter(&buffer);
        painter.drawPixmap(static_cast<int>((w - hintSize.width()) * 0.5), static_cast<int>((h - hintSize.height()) * 0.5),
                           hint);
        return buffer;
    }
    buffer.fill(Qt::white);
    if (!pageBitmap.isNull()) {
        {
            // The inner scope ends this painter before the buffer goes to PaintPage; an image can
            // have only one active painter at a time.
            QPainter painter(&buffer);
            const qreal pageRatio = pageBitmap.devicePixelRatio();
            // Image pixels divided by the image's ratio are widget pixels: 1600 at ratio 2 is
            // drawn 800 wide, at x = 100 in a view of 1000. The source height below uses the same
            // ratio, so both directions keep one scale. A page wider than the view gets a negative
            // x and loses the same amount at each side.
            const int pageWidth = static_cast<int>(pageBitmap.width() / pageRatio);
            painter.drawImage(QRect(static_cast<int>((w - pageWidth) * 0.5), 0, pageWidth, h), pageBitmap,
                              QRect(0, 0, pageBitmap.width(), static_cast<int>(h * pageRatio)));
        }
        if (overlaysPaused)
            return buffer;
        // Only the pages in view: the document may hold billions.
        const auto [first, last] = editorHost.PagesInView(h);
        // Pages count from 1, hence the lower bound. The counter is a long long so that it can
        // step past the largest int, where an int would overflow.
        for (long long page = std::max(first, 1); page <= last; ++page) {
            const auto shown = static_cast<int>(page);
            editor->PaintPage(buffer, editorHost.GetPageAreas(shown), shown, editorHost.GetPageRotation(shown));
        }
        return buffer;
    }
    PaintStartScreen(buffer);
    if (!g_advertPicture.isNull())
        DrawAdvertPicture(buffer);
    return buffer;
}

// Widths are measured in the regular style, also for bold texts; the height
// is the font's line height.
QSizeF CPDFPreview::MeasureText(const QString& text, int pixels)
{
    const QFontMetricsF metrics(StartFont(pixels, false));
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

qreal CPDFPreview::StartScreenScale(QSize room)
{
    // The widest line with a little air at each side, and the maker's logo
    // at the bottom.
    constexpr qreal kSideAir = 8.0;
    // The logo is the lowest item, 55 high at y = 392, so the layout needs 447 pixels.
    constexpr qreal kHeight = 392 + 55;
    // These strings repeat those in PaintStartScreen; a text changed there must be changed here
    // too, or the scale may no longer fit it.
    const qreal widest =
        std::max({MeasureText(QStringLiteral("Quickly and accurately converts your PDF file into 9 output formats!"),
                              kTextPixels).width(),
                  MeasureText(QStringLiteral("Please do not hesitate to contact support team if you have any questions."),
                              kTextPixels).width(),
                  MeasureText(QStringLiteral("Check out other great products for Mac, Windows or iOS from Orvane."),
                              kTextPixels).width()}) +
        2 * kSideAir;
    // A room without width or height would give a scale of 0 or less, by which PaintStartScreen
    // would then divide.
    if (room.isEmpty())
        return 1.0;
    // The tighter direction decides: a wide room 300 high gives 300 / 447, about 0.67. The 1.0
    // keeps a large preview from enlarging the layout.
    return std::min({1.0, room.width() / widest, room.height() / kHeight});
}

void CPDFPreview::PaintStartScreen(QImage& buffer)
{
    // Every paint appends its links anew, so the old ones go first. DrawAdvertPicture appends to
    // the same list and therefore has to run after this method.
    links.clear();
    QPainter painter(&buffer);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // A preview too small for the screen shows all of it smaller, never cut.
    const qreal scale = StartScreenScale(size());
    painter.scale(scale, scale);
    // The width in layout units, so that centring in w lands in the widget's middle: at scale 0.5,
    // a widget 400 wide has w = 800.
    const qreal w = width() / scale;
    // The pixel density the bitmaps end up at, with the shrinking included.
    const qreal ratio = devicePixelRatioF() * scale;
    const QPixmap logo = SkinBitmapForRatio(275, ratio);
    const QPixmap product = SkinBitmapForRatio(276, ratio);
    painter.drawPixmap(QRectF(static_cast<int>((w - 180) * 0.5), 392, 180, 55), logo, QRectF(logo.rect()));
    painter.drawPixmap(QRectF(static_cast<int>((w - 128) * 0.5), 76, 128, 128), product, QRectF(product.rect()));
    const QColor black(Qt::black);
    const QColor blue(0, 0, 255);
    const QFont text = StartFont(kTextPixels, false);
    const auto centred = [&](qreal y, const QString& line, int pixels, bool bold) {
        DrawTextAt(painter, (w - MeasureText(line, pixels).width()) * 0.5, y, line, StartFont(pixels, bold), black);
    };
    // A sentence of two parts, centred on its whole; one part is a link.
    const auto twoParts = [&](qreal y, const QString& first, const QString& second, const QString& whole,
                              bool firstIsLink, const QString& target) {
        const qreal x = (w - MeasureText(whole, kTextPixels).width()) * 0.5;
        const qreal firstWidth = MeasureText(first, kTextPixels).width();
        DrawTextAt(painter, x, y, first, text, firstIsLink ? blue : black);
        DrawTextAt(painter, x + firstWidth, y, second, text, firstIsLink ? black : blue);
        const qreal left = firstIsLink ? x : x + firstWidth;
        const qreal right = firstIsLink ? x + firstWidth : x + firstWidth + MeasureText(second, kTextPixels).width();
        const int top = static_cast<int>(y);
        // An empty text still measures the font's line height, which becomes the link's height.
        const int bottom = static_cast<int>(y + MeasureText(QString(), kTextPixels).height());
        // A QRect made from two points includes the second one, hence the minus 1: left 100 and
        // right 150 give a width of 50.
        const QRect unscaled(QPoint(static_cast<int>(left), top), QPoint(static_cast<int>(right) - 1, bottom - 1));
        // Mouse positions come in widget pixels, so the rectangle of a shrunk layout goes through
        // the painter's scale: x = 200 at scale 0.5 becomes 100.
        links.push_back({scale == 1.0 ? unscaled : painter.transform().mapRect(unscaled), target, false});
    };
    centred(10, QStringLiteral("Welcome to"), kTextPixels, false);
    centred(40, QStringLiteral("Orvane Pagewright"), kTitlePixels, true);
    centred(210, QStringLiteral("Quickly and accurately converts your PDF file into 9 output formats!"), kTextPixels,
            false);
    centred(242, QStringLiteral("Online Help"), kHeadingPixels, true);
    twoParts(278, QStringLiteral("For further information please visit   "), QStringLiteral("Orvane Support Center."),
             QStringLiteral("For further information please visit Orvane Support Center."), false,
             QStringLiteral("https://") + webHost + QStringLiteral("/support/faq/"));
    centred(310, QStringLiteral("Please do not hesitate to contact support team if you have any questions."),
            kTextPixels, false);
    twoParts(342, QStringLiteral("Check out other great products for Mac, Windows or iOS  "),
             QStringLiteral("from Orvane."),
             QStringLiteral("Check out other great products for Mac, Windows or iOS from Orvane."), true,
             QStringLiteral("https://") + webHost + QStringLiteral("/windows-software/"));
}

// Uses a fresh painter without the start screen's scale, so the picture keeps its own size and its
// rectangles need no mapping.
void CPDFPreview::DrawAdvertPicture(QImage& buffer)
{
    const int pw = g_advertPicture.width();
    const int ph = g_advertPicture.height();
    const int left = static_cast<int>((width() - pw) * 0.5);
    const int top = height() - ph;
    QPainter painter(&buffer);
    painter.drawImage(left, top, g_advertPicture);
    links.push_back({QRect(left, top, pw, ph), advertLink, false});
    const QPixmap closeBox = SkinBitmap(279);
    // The box lies inside the picture's top right corner: for a picture 300 wide at x = 100, a box
    // 16 wide starts at 384. A click there is in both rectangles, and OnStartScreenClick looks for
    // the close box first.
    const QRect box(left + pw - closeBox.width(), top, closeBox.width(), closeBox.height());
    painter.drawPixmap(box.topLeft(), closeBox);
    links.push_back({box, advertLink, true});
}

void CPDFPreview::paintEvent(QPaintEvent*)
{
    // On the start screen this also refreshes links, so the clickable areas follow each change of
    // the widget's size.
    const QImage buffer = Render();
    QPainter painter(this);
    painter.drawImage(0, 0, buffer);
}

void CPDFPreview::OpenLink(const QString& target)
{
    // Addresses come from the program and from the downloaded update
    // description: only web addresses are opened.
    const QUrl url(target);
    // QUrl gives the scheme in lower case, so the comparison holds however the address was
    // written; a target without a scheme opens nothing.
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        QDesktopServices::openUrl(url);
}

void CPDFPreview::OnStartScreenClick(QPoint point)
{
    // The whole list is searched for the close box before any link is opened, because the
    // picture's own link lies under it. Once the picture is dropped and links rebuilt, the loop
    // below no longer finds that link.
    bool closed = false;
    for (const StartScreenLink& link : links) {
        if (link.closeBox && link.rect.contains(point))
            closed = true;
    }
    if (closed) {
        g_advertPicture = QImage();
        const std::wstring hide = L"Hide";
        WriteRegistrySetting(IsRunningUnderWow64(), L"Show Advertise", hide.c_str(), static_cast<int>(hide.size()));
        // Rebuilds the links without the picture's two.
        Render();
        repaint();
    }
    // Works on a copy, so that a repaint during OpenLink, which clears and refills links, cannot
    // break the loop.
    const std::vector<StartScreenLink> current = links;
    for (const StartScreenLink& link : current) {
        if (!link.closeBox && link.rect.contains(point))
            OpenLink(link.target);
    }
}

// Reads the editor's state, so it has to run after the editor has handled the event. One selected
// cell leaves merging off; two turn it on.
void CPDFPreview::UpdateButtons()
{
    if (buttons == nullptr)
        return;
    const CellSelection& selection = editor->cellSelection;
    buttons->EnableButton(AreaToolId::MergeCells, selection.area != nullptr && selection.cells.size() >= 2);
    buttons->EnableButton(AreaToolId::SplitCells, editor->SelectionHasMergedCell());
    buttons->EnableButton(AreaToolId::DeleteGrid, editor->selectedArea != nullptr);
}

void CPDFPreview::mousePressEvent(QMouseEvent* event)
{
    // Comes before the lock test, so a press moves the focus to the file list even while the areas
    // are locked.
    if (host != nullptr)
        host->FocusFileList();
    const QPoint point = event->position().toPoint();
    // The hint counts as a document; otherwise a click on it would be tested against link
    // rectangles left from an earlier start screen.
    const bool document = !pageBitmap.isNull() || passwordShown;
    if (document && host != nullptr && host->IsAreaEditingLocked())
        return;
    if (event->button() == Qt::LeftButton) {
        if (document) {
            const bool redraw = editor->OnLButtonDown(point);
            UpdateButtons();
            if (redraw)
                repaint();
        } else {
            OnStartScreenClick(point);
        }
    } else if (event->button() == Qt::RightButton && document) {
        // The menu opens on the release, so it is built after the editor has dealt with this
        // press.
        const bool redraw = editor->OnRButtonDown(point);
        UpdateButtons();
        if (redraw)
            repaint();
    }
}

void CPDFPreview::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (host != nullptr)
        host->FocusFileList();
    // The default handler calls mousePressEvent, so the second click of a double click acts as a
    // press of its own.
    QWidget::mouseDoubleClickEvent(event);
}

void CPDFPreview::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (!pageBitmap.isNull()) {
        if (host != nullptr && host->IsAreaEditingLocked())
            return;
        bool redraw = false;
        if (event->buttons() & Qt::LeftButton) {
            redraw = editor->OnDrag(point);
            UpdateButtons();
        } else {
            // The widget goes along so that the tools can set its cursor; the buttons are
            // refreshed after drags but not after plain moves.
            redraw = editor->OnMouseMove(point, this);
        }
        if (redraw)
            repaint();
        return;
    }
    // The hint has no links, though links may still hold the start screen's.
    if (passwordShown)
        return;
    bool overLink = false;
    for (const StartScreenLink& link : links)
        overLink = overLink || link.rect.contains(point);
    setCursor(overLink ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CPDFPreview::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        if (host != nullptr && host->IsAreaEditingLocked())
            return;
        const bool redraw = editor->OnLButtonUp(point);
        UpdateButtons();
        if (redraw)
            repaint();
        return;
    }
    if (event->button() != Qt::RightButton)
        return;
    // The lock does not stop the menu from opening; BuildContextMenu greys everything but zoom
    // instead.
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    if (!menu)
        return;
    // exec runs until the menu closes and returns null when nothing was chosen.
    if (QAction* chosen = menu->exec(mapToGlobal(point)))
        RunCommand(chosen->data().toInt());
}

void CPDFPreview::wheelEvent(QWheelEvent* event)
{
    if (host != nullptr)
        host->OnPreviewWheel(static_cast<std::int16_t>(event->angleDelta().y()));
    // The default handler ignores the event, so Qt also offers it to the parent widget.
    QWidget::wheelEvent(event);
}

std::unique_ptr<QMenu> CPDFPreview::BuildContextMenu()
{
    if (host == nullptr || host->IsListEmpty() || host->IsNothingConvertible())
        return nullptr;
    auto menu = std::make_unique<QMenu>(this);
    QMenu* detection = menu->addMenu(QStringLiteral("Table detection"));
    AddItem(*detection, QStringLiteral("Enable auto detection"), ID_PREVIEW_AUTO_ON, true);
    AddItem(*detection, QStringLiteral("Disable auto detection"), ID_PREVIEW_AUTO_OFF, true);
    QMenu* show = menu->addMenu(QStringLiteral("Show table areas"));
    AddItem(*show, QStringLiteral("Current page"), ID_PREVIEW_DETECT_PAGE);
    AddItem(*show, QStringLiteral("All pages"), ID_PREVIEW_DETECT_ALL);
    menu->addSeparator();
    // Each row becomes a submenu with two items; a new id also needs its case in RunCommand, or
    // choosing it does nothing.
    const struct {
        const char* text;
        int selected;
        int all;
    } analyses[] = {
        {"Analyze by table border", ID_PREVIEW_BORDER_SELECTED, ID_PREVIEW_BORDER_ALL},
        {"Analyze by data structure", ID_PREVIEW_STRUCTURE_SELECTED, ID_PREVIEW_STRUCTURE_ALL},
        {"Analyze by individual data", ID_PREVIEW_DATA_SELECTED, ID_PREVIEW_DATA_ALL},
    };
    for (const auto& analysis : analyses) {
        QMenu* sub = menu->addMenu(QString::fromLatin1(analysis.text));
        AddItem(*sub, QStringLiteral("Selected area"), analysis.selected);
        AddItem(*sub, QStringLiteral("All areas"), analysis.all);
    }
    AddItem(*menu, QStringLiteral("Apply layout to all pages"), ID_PREVIEW_APPLY_LAYOUT);
    menu->addSeparator();
    AddItem(*menu, QStringLiteral("Edit table area"), ID_PREVIEW_MODE_TABLE, true);
    AddItem(*menu, QStringLiteral("Mark image area"), ID_PREVIEW_MODE_IMAGE, true);
    AddItem(*menu, QStringLiteral("Add horizontal line"), ID_PREVIEW_MODE_ROW, true);
    AddItem(*menu, QStringLiteral("Add vertical line"), ID_PREVIEW_MODE_COLUMN, true);
    AddItem(*menu, QStringLiteral("Remove table line"), ID_PREVIEW_MODE_REMOVE, true);
    menu->addSeparator();
    AddItem(*menu, QStringLiteral("Split cell"), ID_PREVIEW_SPLIT);
    AddItem(*menu, QStringLiteral("Merge cells"), ID_PREVIEW_MERGE);
    menu->addSeparator();
    QMenu* remove = menu->addMenu(QStringLiteral("Remove areas"));
    AddItem(*remove, QStringLiteral("Selected area"), ID_PREVIEW_REMOVE_SELECTED);
    AddItem(*remove, QStringLiteral("All areas"), ID_PREVIEW_REMOVE_ALL);
    menu->addSeparator();
    // Without OCR the Rotate submenu is left out altogether, not greyed.
    if (host->IsShownOcrEnabled()) {
        QMenu* rotate = menu->addMenu(QStringLiteral("Rotate"));
        AddItem(*rotate, QStringLiteral("Rotate left"), ID_PREVIEW_ROTATE_LEFT);
        AddItem(*rotate, QStringLiteral("Rotate right"), ID_PREVIEW_ROTATE_RIGHT);
    }
    QMenu* zoom = menu->addMenu(QStringLiteral("Zoom"));
    AddItem(*zoom, QStringLiteral("Zoom In"), ID_PREVIEW_ZOOM_IN);
    AddItem(*zoom, QStringLiteral("Zoom Out"), ID_PREVIEW_ZOOM_OUT);
    // The editor adjusts the menu once every item is in place. The lock comes last, so that no
    // item the editor enables stays usable during a conversion.
    editor->PrepareContextMenu(*menu, host->IsDocumentShown(), host->IsShownAutoDetectOn());
    if (host->IsAreaEditingLocked())
        DisableAllButZoom(*menu);
    return menu;
}

void CPDFPreview::RunCommand(int id)
{
    if (host == nullptr)
        return;
    // An analysis can rebuild a table's grid, so the selected cells are forgotten together with
    // their area pointer; the editor's selected area is not touched here.
    const auto analyse = [this](void (PreviewHost::*command)()) {
        (host->*command)();
        editor->cellSelection.area = nullptr;
        editor->cellSelection.cells.clear();
        update();
    };
    const auto setMode = [this](int mode) {
        host->SetEditMode(mode);
        editor->SetMode(mode);
        // The previous tool's cursor would otherwise stay until the next mouse move.
        setCursor(Qt::ArrowCursor);
        update();
    };
    switch (id) {
    case ID_PREVIEW_AUTO_ON: host->SetAutoDetection(true); break;
    case ID_PREVIEW_AUTO_OFF: host->SetAutoDetection(false); break;
    case ID_PREVIEW_DETECT_PAGE: host->DetectTablesOnCurrentPage(); break;
    case ID_PREVIEW_DETECT_ALL: host->DetectTablesOnAllPages(); break;
    case ID_PREVIEW_BORDER_SELECTED: analyse(&PreviewHost::AnalyseSelectedByBorder); break;
    case ID_PREVIEW_STRUCTURE_SELECTED: analyse(&PreviewHost::AnalyseSelectedByStructure); break;
    case ID_PREVIEW_DATA_SELECTED: analyse(&PreviewHost::AnalyseSelectedByData); break;
    case ID_PREVIEW_BORDER_ALL: analyse(&PreviewHost::AnalyseAllByBorder); break;
    case ID_PREVIEW_STRUCTURE_ALL: analyse(&PreviewHost::AnalyseAllByStructure); break;
    case ID_PREVIEW_DATA_ALL: analyse(&PreviewHost::AnalyseAllByData); break;
    case ID_PREVIEW_APPLY_LAYOUT: host->ApplyLayoutToAllPages(); update(); break;
    case ID_PREVIEW_MODE_TABLE: setMode(EDITMODE_TABLE_AREA); break;
    case ID_PREVIEW_MODE_IMAGE: setMode(EDITMODE_IMAGE_AREA); break;
    case ID_PREVIEW_MODE_ROW: setMode(EDITMODE_ADD_ROW_LINE); break;
    case ID_PREVIEW_MODE_COLUMN: setMode(EDITMODE_ADD_COLUMN_LINE); break;
    case ID_PREVIEW_MODE_REMOVE: setMode(EDITMODE_REMOVE_LINE); break;
    // Splitting and merging go straight to the editor, and the view is repainted only when it
    // returns true.
    case ID_PREVIEW_SPLIT: if (editor->SplitSelectedCells()) repaint(); break;
    case ID_PREVIEW_MERGE: if (editor->MergeSelectedCells()) repaint(); break;
    case ID_PREVIEW_REMOVE_SELECTED: host->RemoveSelectedArea(); break;
    case ID_PREVIEW_REMOVE_ALL: host->RemoveAllAreas(); break;
    case ID_PREVIEW_ROTATE_LEFT: host->RotatePage(90); break;
    case ID_PREVIEW_ROTATE_RIGHT: host->RotatePage(-90); break;
    case ID_PREVIEW_ZOOM_IN: host->ZoomBy(12); break;
    case ID_PREVIEW_ZOOM_OUT: host->ZoomBy(-12); break;
    // An id without a case, such as the 0 of an action without data, does nothing.
    default: break;
    }
}

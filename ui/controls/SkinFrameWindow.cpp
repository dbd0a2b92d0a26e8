/*
 * Paints a window frame from skin bitmaps, cuts the window's outline from a key colour, and turns
 * presses on the caption and the grip into moves and resizes. Painting and shaping are left for
 * the deriving window to call: the layout must be set before PaintSkinFrame, and ApplyWindowShape
 * is needed again after a size change, since the mask fits one size. A press starts either a
 * resize or a move, mouse moves carry it on, and the release ends it.
 */
#include "ui/controls/SkinFrameWindow.h"

#include "ui/controls/SystemMenu.h"
#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

namespace {

// The side of the resize grip's square in the bottom-right corner.
constexpr int kGripSize = 15;

}  // namespace

CSkinFrameWindow::CSkinFrameWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      cornerBitmap(SkinBitmap(205)),
      frameMode(std::make_unique<CKeyboardFrameMode>(*this))
{
    // The window paints every pixel itself; nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves must arrive with no button down too, or the grip could not change the cursor on hover.
    setMouseTracking(true);
}

// Defined here because the header only forward-declares CKeyboardFrameMode, and unique_ptr needs
// the complete type to delete it.
CSkinFrameWindow::~CSkinFrameWindow() = default;

void CSkinFrameWindow::SetCaptionButtons(QWidget* maximize, QWidget* restore)
{
    maximizeButton = maximize;
    restoreButton = restore;
}

void CSkinFrameWindow::SetAboutItem(const QString& text, std::function<void()> command)
{
    aboutText = text;
    aboutCommand = std::move(command);
}

void CSkinFrameWindow::FocusHome()
{
    // The QPointer turns null when the control is destroyed, and then the focus stays where it is.
    if (focusHome)
        focusHome->setFocus();
}

void CSkinFrameWindow::ApplyWindowShape()
{
    const QSize size = this->size();
    if (size.isEmpty())
        return;
    QImage shape(size, QImage::Format_RGB32);
    shape.fill(Qt::black);
    const QImage corner = cornerBitmap.toImage().convertToFormat(QImage::Format_RGB32);
    {
        QPainter painter(&shape);
        painter.drawImage(QPoint(0, 0), corner);
        // The right corner is the left one mirrored, so that it rounds too.
        painter.drawImage(QPoint(size.width() - corner.width(), 0), corner.mirrored(true, false));
    }
    // Each pixel row becomes one-pixel-high rectangles covering its runs of other colours than the
    // key. In a row 10 wide with key pixels at 0 to 2 and at 9, the run starts at 3 and stops at
    // 9, giving QRect(3, y, 6, 1).
    QRegion region;
    for (int y = 0; y < shape.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        int x = 0;
        while (x < shape.width()) {
            while (x < shape.width() && (row[x] & 0x00FFFFFF) == kWindowShapeKey)
                ++x;
            const int start = x;
            while (x < shape.width() && (row[x] & 0x00FFFFFF) != kWindowShapeKey)
                ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    setMask(region);
}

void CSkinFrameWindow::OnMinimize()
{
    showMinimized();
}

void CSkinFrameWindow::OnMaximize()
{
    if (maximizeButton)
        maximizeButton->hide();
    if (restoreButton)
        restoreButton->show();
    showMaximized();
}

void CSkinFrameWindow::OnRestore()
{
    if (restoreButton)
        restoreButton->hide();
    if (maximizeButton)
        maximizeButton->show();
    showNormal();
}

void CSkinFrameWindow::OnCloseButton()
{
    close();
}

void CSkinFrameWindow::ShowSystemMenu(QPoint global)
{
    if (systemMenu)
        systemMenu->close();
    SystemMenuCommands commands;
    // Clearing just the minimised flag keeps a maximised flag, so the caption buttons still match;
    // OnRestore would swap them and go to normal size.
    commands.onRestore = [this] {
        // A minimised window goes back to the state it had before.
        if (isMinimized())
            setWindowState(windowState() & ~Qt::WindowMinimized);
        else
            OnRestore();
    };
    commands.onMinimize = [this] { OnMinimize(); };
    commands.onMaximize = [this] { OnMaximize(); };
    commands.onClose = [this] { OnCloseButton(); };
    commands.onAbout = [this] {
        if (aboutCommand)
            aboutCommand();
    };
    std::unique_ptr<QMenu> menu = BuildSystemMenu(*this, *frameMode, commands, aboutText);
    // popup() returns while the menu is still open, so it must outlive this call. Ownership passes
    // to WA_DeleteOnClose, and the QPointer becomes null once the menu is deleted.
    systemMenu = menu.release();
    systemMenu->setAttribute(Qt::WA_DeleteOnClose);
    systemMenu->popup(global);
}

QMenu* CSkinFrameWindow::SystemMenu() const
{
    return systemMenu;
}

bool CSkinFrameWindow::IsKeyboardFrameModeActive() const
{
    return frameMode->IsActive();
}

void CSkinFrameWindow::PaintSkinFrame(QPainter& painter, bool full)
{
    const int w = width();
    const int h = height();
    // Drawn for the screen's pixel ratio, so a scaled screen shows it sharp;
    // places and sizes stay in the window's own pixels.
    const qreal ratio = devicePixelRatioF();
    auto art = [ratio](int id) { return SkinBitmapForRatio(id, ratio); };
    // In a small window some strips come out with zero or negative size; those are skipped.
    auto stretch = [&painter, &art](int id, QRect target) {
        if (target.width() > 0 && target.height() > 0)
            painter.drawPixmap(target, art(id));
    };
    const QSize left = SkinBitmap(211).size();
    const QSize right = SkinBitmap(164).size();
    painter.drawPixmap(0, 0, art(211));
    painter.drawPixmap(w - right.width(), 0, art(164));
    stretch(161, QRect(left.width(), 0, w - left.width() - right.width(), SkinBitmap(161).height()));
    stretch(157, QRect(0, 32, 6, h - 59));
    painter.drawPixmap(0, h - 27, art(156));
    stretch(160, QRect(464, 32, 4, h - 32));
    stretch(160, QRect(6, 94, w - 12, 1));
    // The side rules shorten by the same lift that raises the bottom rule, so they still meet at y
    // = 289 - lift.
    const int lift = frameLayout.leftPaneLift;
    stretch(160, QRect(6, 32, 1, 257 - lift));
    stretch(160, QRect(463, 32, 1, 257 - lift));
    stretch(160, QRect(6, 289 - lift, 458, 1));
    stretch(159, QRect(468, h - 22, w - 488, 22));
    painter.drawPixmap(w - 20, h - 22, art(162));
    stretch(163, QRect(w - 6, 32, 6, h - 54));
    for (int row = 0; row < frameLayout.areaToolRows; ++row)
        stretch(253, QRect(468, 95 + kAreaToolRowHeight * row, w - 474, kAreaToolRowHeight));
    // The span 752 is 468 on the left, the 278-wide panel and the 6-wide right border. With w =
    // 1001, sides is 249: the left strip takes 124, the panel starts at 592, and the right strip
    // takes the odd pixel, 125, ending at 995 = w - 6.
    const int sides = w - kNavigationSpan;
    const int panelX = sides / 2 + 468;
    painter.drawPixmap(panelX, 32, art(183));
    stretch(181, QRect(468, 32, sides / 2, 62));
    stretch(181, QRect(panelX + 278, 32, sides - sides / 2, 62));
    if (full) {
        // Never over the bottom frame, however low the window.
        painter.save();
        painter.setClipRect(QRect(6, 290 - lift, 458, h - 27 - (290 - lift)));
        painter.drawPixmap(6, 290 - lift, art(184));
        painter.restore();
    }
    // The lift moves the top up and adds the same to the height, so the strip still ends at h -
    // 27, where the bottom frame begins. With h = 700 and a lift of 20 it runs from 553 for 120
    // pixels, to 673.
    const int settingsLift = frameLayout.settingsLift;
    stretch(182, QRect(6, 573 - settingsLift, 458, h - 600 + settingsLift));
}

void CSkinFrameWindow::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton && point.y() < kCaptionHeight) {
        ShowSystemMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton) {
        if (QRect(width() - kGripSize, height() - kGripSize, kGripSize, kGripSize).contains(point)) {
            resizing = true;
            pressPoint = event->globalPosition().toPoint();
            setCursor(Qt::SizeFDiagCursor);
        } else if (point.y() < kCaptionHeight) {
            // The window system is asked to do the move first. If it accepts, moving stays false
            // and mouseMoveEvent does not move the window as well; otherwise movePoint keeps the
            // mouse's offset from the window's corner.
            QWindow* window = windowHandle();
            if (!window || !window->startSystemMove()) {
                moving = true;
                movePoint = event->globalPosition().toPoint() - pos();
            }
        }
    }
    FocusHome();
    QWidget::mousePressEvent(event);
}

void CSkinFrameWindow::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (resizing) {
        // pressPoint advances with each move, so delta is the step since the last one. At width
        // 800 with a minimum of 780, a step of -50 gives 780 and puts pressPoint.x 30 to the right
        // of the mouse, which must come back those 30 before the window grows. This needs the old
        // width(), so resize() comes last.
        const QPoint delta = global - pressPoint;
        const int newWidth = std::max(width() + delta.x(), minimumWidth());
        const int newHeight = std::max(height() + delta.y(), minimumHeight());
        // What the floor held back stays owed, so the grip stays under the mouse.
        pressPoint = QPoint(global.x() - (width() + delta.x() - newWidth), global.y() - (height() + delta.y() - newHeight));
        resize(newWidth, newHeight);
    } else if (moving) {
        move(global - movePoint);
    } else {
        const QPoint point = event->position().toPoint();
        if (QRect(width() - kGripSize, height() - kGripSize, kGripSize, kGripSize).contains(point))
            setCursor(Qt::SizeFDiagCursor);
        else
            unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void CSkinFrameWindow::mouseReleaseEvent(QMouseEvent* event)
{
    resizing = false;
    moving = false;
    unsetCursor();
    QWidget::mouseReleaseEvent(event);
}

void CSkinFrameWindow::keyPressEvent(QKeyEvent* event)
{
    // Never lets Esc close anything.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning without the base handler leaves the event accepted, so these keys do not
        // travel on to a parent.
        FocusHome();
        return;
    }
    QWidget::keyPressEvent(event);
}

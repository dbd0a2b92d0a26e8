// The main window's frame: its shape, the caption's buttons and system menu,
// moving by the caption, resizing by the grip, and the keys and clicks the
// window takes before its controls.
#include "app/DocwrightDlg.h"

#include "ui/controls/ComboBoxEx.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/SystemMenu.h"
#include "ui/skin/SkinColors.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace {

// Pixels of the strip at the top that drag the window.
constexpr int kCaptionHeight = 29;
// The side of the resize grip's square in the bottom-right corner.
constexpr int kGripSize = 15;

}  // namespace

// Draws the corner bitmap at both upper corners of a black image of the window's size, then masks
// the window to the pixels that are not kWindowShapeKey. The mask fits only the current size, so
// it has to be made again after each resize.
void CDocwrightDlg::ApplyWindowShape()
{
    const QSize size = this->size();
    if (size.isEmpty())
        return;
    QImage shape(size, QImage::Format_RGB32);
    shape.fill(Qt::black);
    const QImage corner = m_cornerBitmap.toImage().convertToFormat(QImage::Format_RGB32);
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter painter(&shape);
        painter.drawImage(QPoint(0, 0), corner);
        // The right corner is the left one mirrored, so that it rounds too.
        painter.drawImage(QPoint(size.width() - corner.width(), 0), corner.mirrored(true, false));
    }
    QRegion region;
    for (int y = 0; y < shape.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        int x = 0;
        // Splits the row into runs of kept pixels. In a row 10 wide whose pixels 0, 1, 8 and 9
        // have the key colour, the run goes from 2 up to 8 and adds QRect(2, y, 6, 1). The
        // 0x00FFFFFF mask leaves the alpha byte out of the comparison.
        while (x < shape.width()) {
            while (x < shape.width() && (row[x] & 0x00FFFFFF) == kWindowShapeKey)
                ++x;
            const int start = x;
            while (x < shape.width() && (row[x] & 0x00FFFFFF) != kWindowShapeKey)
                ++x;
            // A row that ends in key pixels leaves start equal to x at the right edge; no empty
            // rectangle is added for it.
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    setMask(region);
}

void CDocwrightDlg::OnMinimize()
{
    showMinimized();
}

void CDocwrightDlg::OnMaximize()
{
    // The two buttons are swapped here and in OnRestore, so that only the one that applies is
    // shown.
    m_buttons[IDC_MAX]->hide();
    m_buttons[IDC_RESTORE]->show();
    showMaximized();
}

void CDocwrightDlg::OnRestore()
{
    m_buttons[IDC_RESTORE]->hide();
    m_buttons[IDC_MAX]->show();
    showNormal();
}

void CDocwrightDlg::OnCloseButton()
{
    // Goes through closeEvent like any other close, so a running conversion is dealt with there.
    close();
}

void CDocwrightDlg::ShowSystemMenu(QPoint global)
{
    // A menu that is still open is closed first, so that two are not shown at once.
    if (m_systemMenu)
        m_systemMenu->close();
    SystemMenuCommands commands;
    // Clearing only the minimised bit keeps the maximised one, so a window that was maximised
    // before comes back maximised; OnRestore would make it normal size.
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
    commands.onAbout = [this] { OnSystemMenuAbout(); };
    std::unique_ptr<QMenu> menu =
        BuildSystemMenu(*this, *m_frameMode, commands, QStringLiteral("&About Orvane Pagewright..."));
    m_systemMenu = menu.release();
    // popup() returns at once, so the menu has to outlive this function: it is released from the
    // unique_ptr and Qt deletes it when it closes.
    m_systemMenu->setAttribute(Qt::WA_DeleteOnClose);
    m_systemMenu->popup(global);
}

QMenu* CDocwrightDlg::SystemMenu() const
{
    return m_systemMenu;
}

bool CDocwrightDlg::IsKeyboardFrameModeActive() const
{
    return m_frameMode->IsActive();
}

// A right press on the caption opens the system menu and ends there. Every other press moves the
// focus to the file list, which also ends typing in an edit; a left press may first begin a resize
// or a move.
void CDocwrightDlg::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton && point.y() < kCaptionHeight) {
        ShowSystemMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // The grip is tested before the caption. In a window of 800 by 600 it covers x 785 to 799
        // and y 585 to 599.
        if (QRect(width() - kGripSize, height() - kGripSize, kGripSize, kGripSize).contains(point)) {
            m_resizing = true;
            m_pressPoint = event->globalPosition().toPoint();
            setCursor(Qt::SizeFDiagCursor);
        } else if (point.y() < kCaptionHeight) {
            QWindow* window = windowHandle();
            // The platform is asked to move the window first; only when it cannot does the window
            // follow the mouse itself. The offset kept then is pointer minus window corner:
            // pressed at (500, 210) with the window at (400, 200) it is (100, 10), so a pointer at
            // (530, 250) puts the window at (430, 240).
            if (!window || !window->startSystemMove()) {
                m_moving = true;
                m_movePoint = event->globalPosition().toPoint() - pos();
            }
        }
    }
    m_fileList->setFocus();
    QWidget::mousePressEvent(event);
}

void CDocwrightDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (m_resizing) {
        const QPoint delta = global - m_pressPoint;
        // The size never goes below the initial one. At width 810 with a floor of 800, a drag of
        // -30 gives 800 and sets the press point 20 pixels right of the pointer, so the pointer
        // must come back those 20 before the window widens.
        const int newWidth = std::max(width() + delta.x(), m_initialWindowRect.width());
        const int newHeight = std::max(height() + delta.y(), m_initialWindowRect.height());
        // What the floor held back stays owed, so the grip stays under the mouse.
        m_pressPoint = QPoint(global.x() - (width() + delta.x() - newWidth), global.y() - (height() + delta.y() - newHeight));
        resize(newWidth, newHeight);
    } else if (m_moving) {
        move(global - m_movePoint);
    } else {
        const QPoint point = event->position().toPoint();
        // With no drag under way only the cursor changes; Qt reports such moves without a pressed
        // button only when mouse tracking is on.
        if (QRect(width() - kGripSize, height() - kGripSize, kGripSize, kGripSize).contains(point))
            setCursor(Qt::SizeFDiagCursor);
        else
            unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

// The release of any button ends both kinds of drag.
void CDocwrightDlg::mouseReleaseEvent(QMouseEvent* event)
{
    m_resizing = false;
    m_moving = false;
    unsetCursor();
    QWidget::mouseReleaseEvent(event);
}

void CDocwrightDlg::keyPressEvent(QKeyEvent* event)
{
    // Never lets Esc close anything; the filter below catches the rest.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_fileList->setFocus();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CDocwrightDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The focus loss is only watched, not taken. With the window as the timer's context, a check
    // still waiting is dropped if the window is destroyed; while m_rangeBoxOpen is set, none is
    // queued.
    if (watched == m_rangeEdit && event->type() == QEvent::FocusOut && !m_rangeBoxOpen) {
        // After the focus has moved: the check may open a message box.
        QTimer::singleShot(0, this, [this] { OnPageRangeKillFocus(); });
    }
    if (PreTranslateMessage(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool CDocwrightDlg::PreTranslateMessage(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    // Dialogs and popup menus are windows of their own, so their keys and clicks pass through
    // untouched.
    if (!widget || widget->window() != this)
        return false;
    if (RunListMenuWhileConverting(watched, event))
        return true;
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        // The modifiers must be exactly Alt; with Ctrl or Shift held as well, the key goes on to
        // the control.
        if (key == Qt::Key_Space && keyEvent->modifiers() == Qt::AltModifier) {
            // Below the window's icon, where the desktop puts a window's menu.
            ShowSystemMenu(mapToGlobal(QPoint(0, kCaptionHeight)));
            return true;
        }
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        // Enter first tries to press the focused button; only if that does nothing does it act
        // like Esc and move the focus to the list.
        if (enter && PressFocusedPushButton(widget))
            return true;
        if (key == Qt::Key_Escape || enter) {
            m_fileList->setFocus();
            return true;
        }
        return false;
    }
    // Qt sends the second press of a double click as MouseButtonDblClick, so both types are needed
    // to catch every press.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        m_formatCombo->update();
        if (!m_invalidMark->isVisible())
            return false;
        if (widget == m_rangeEdit || m_rangeEdit->isAncestorOf(widget))
            return false;
        // The press is used up: the clicked control does not see it, and the user has to click
        // again once the range has been dealt with.
        m_fileList->setFocus();
        return true;
    }
    default:
        return false;
    }
}

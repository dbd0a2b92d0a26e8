/*
 * Builds a window's system menu from its present state and runs the keyboard mode behind Move and
 * Size. BuildSystemMenu turns the window state into enabled items, and each item runs an owner's
 * command or starts the frame mode. While active, the mode grabs the keyboard and filters the
 * application's events, passing each arrow key through StepFrameByKey to the window. Every way out
 * goes through Finish, which undoes what Start set up and then reports whether the result was
 * kept.
 */
#include "ui/controls/SystemMenu.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QWidget>

#include <algorithm>

namespace {

// Pixels per arrow key: fine enough to place the window, few enough keys
// to cross the screen.
constexpr int kKeyStep = 8;

// The lambda copies the command, as the caller's may be a temporary. An empty command leaves an
// item that does nothing when chosen. With the menu as context, the connection ends with it.
QAction* AddCommand(QMenu& menu, int id, const QString& text, bool enabled, const std::function<void()>& command)
{
    QAction* action = menu.addAction(text);
    action->setObjectName(QString::number(id));
    action->setData(id);
    action->setEnabled(enabled);
    QObject::connect(action, &QAction::triggered, &menu, [command] {
        if (command)
            command();
    });
    return action;
}

}  // namespace

// Full screen counts as maximized. A window both minimized and maximized offers only Restore of
// these five.
SystemMenuStates SystemMenuStatesOf(Qt::WindowStates state)
{
    const bool minimized = state.testFlag(Qt::WindowMinimized);
    const bool maximized = state.testFlag(Qt::WindowMaximized) || state.testFlag(Qt::WindowFullScreen);
    SystemMenuStates states;
    states.restore = minimized || maximized;
    states.move = !minimized && !maximized;
    states.size = !minimized && !maximized;
    states.minimize = !minimized;
    states.maximize = !maximized;
    return states;
}

std::optional<QRect> StepFrameByKey(FrameKeyMode mode, QRect geometry, int key, QSize minimum)
{
    int dx = 0;
    int dy = 0;
    switch (key) {
    case Qt::Key_Left: dx = -kKeyStep; break;
    case Qt::Key_Right: dx = kKeyStep; break;
    case Qt::Key_Up: dy = -kKeyStep; break;
    case Qt::Key_Down: dy = kKeyStep; break;
    default: return std::nullopt;
    }
    if (mode == FrameKeyMode::Move) {
        geometry.translate(dx, dy);
        return geometry;
    }
    // The top left corner stays put. With a minimum width of 200, a Left key at width 205 gives
    // 200, not 197.
    geometry.setWidth(std::max(geometry.width() + dx, minimum.width()));
    geometry.setHeight(std::max(geometry.height() + dy, minimum.height()));
    return geometry;
}

CKeyboardFrameMode::CKeyboardFrameMode(QWidget& window) : m_window(window) {}

// An active mode must give back the keyboard, the filter and the cursor before it goes. This uses
// the window, which must still exist.
CKeyboardFrameMode::~CKeyboardFrameMode()
{
    if (m_active)
        Finish(true);
}

void CKeyboardFrameMode::Start(FrameKeyMode mode)
{
    // Ends a running mode first, since override cursors stack and each needs its own restore. The
    // geometry saved below is then the one Esc returns to.
    if (m_active)
        Finish(true);
    m_mode = mode;
    m_original = m_window.geometry();
    m_active = true;
    m_window.activateWindow();
    m_window.grabKeyboard();
    // Installed on the application rather than the window, so a click on any of its widgets can
    // end the mode.
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(mode == FrameKeyMode::Move ? Qt::SizeAllCursor : Qt::SizeFDiagCursor);
}

void CKeyboardFrameMode::Finish(bool keep)
{
    if (!m_active)
        return;
    // Cleared first, so a nested call returns at once. The signal goes out last, when everything
    // is undone, so a slot may start the mode again.
    m_active = false;
    qApp->removeEventFilter(this);
    m_window.releaseKeyboard();
    QApplication::restoreOverrideCursor();
    if (!keep) {
        m_window.resize(m_original.size());
        m_window.move(m_original.topLeft());
    }
    emit Finished(keep);
}

bool CKeyboardFrameMode::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_active)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            Finish(true);
        } else if (key == Qt::Key_Escape) {
            Finish(false);
        } else if (const std::optional<QRect> next =
                       StepFrameByKey(m_mode, m_window.geometry(), key, m_window.minimumSize())) {
            if (m_mode == FrameKeyMode::Move)
                m_window.move(next->topLeft());
            else
                m_window.resize(next->size());
        }
        // No key reaches a control while the frame follows the keys.
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return true;
    // The click that ends the mode is consumed and does not also press what lies under it.
    case QEvent::MouseButtonPress:
        Finish(true);
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

// The states are read once, so a menu kept across a state change shows stale items. The frame mode
// is captured by pointer and must outlive the menu. The window is the menu's parent too, so the
// caller has to release the menu before the window is destroyed.
std::unique_ptr<QMenu> BuildSystemMenu(QWidget& window, CKeyboardFrameMode& frameMode,
                                       const SystemMenuCommands& commands, const QString& aboutText)
{
    const SystemMenuStates states = SystemMenuStatesOf(window.windowState());
    auto menu = std::make_unique<QMenu>(&window);
    menu->setObjectName(QStringLiteral("SystemMenu"));
    CKeyboardFrameMode* mode = &frameMode;
    AddCommand(*menu, SC_RESTORE, QStringLiteral("&Restore"), states.restore, commands.onRestore);
    AddCommand(*menu, SC_MOVE, QStringLiteral("&Move"), states.move, [mode] { mode->Start(FrameKeyMode::Move); });
    AddCommand(*menu, SC_SIZE, QStringLiteral("&Size"), states.size, [mode] { mode->Start(FrameKeyMode::Size); });
    AddCommand(*menu, SC_MINIMIZE, QStringLiteral("Mi&nimize"), states.minimize, commands.onMinimize);
    AddCommand(*menu, SC_MAXIMIZE, QStringLiteral("Ma&ximize"), states.maximize, commands.onMaximize);
    menu->addSeparator();
    QAction* close = AddCommand(*menu, SC_CLOSE, QStringLiteral("&Close"), true, commands.onClose);
    // In bold, as desktops show the default item of a window's menu.
    menu->setDefaultAction(close);
    // An empty text leaves out both the item and its separator.
    if (!aboutText.isEmpty()) {
        menu->addSeparator();
        AddCommand(*menu, IDM_ABOUTBOX, aboutText, true, commands.onAbout);
    }
    return menu;
}

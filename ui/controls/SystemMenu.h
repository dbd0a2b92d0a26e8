// The system menu of a window that draws its own frame (Restore, Move, Size,
// Minimize, Maximize, Close, then the owner's About item), and the keyboard
// mode that Move and Size start: the arrow keys move or resize the window,
// Enter or a mouse click keeps the result, Esc puts the window back. The
// owner supplies what each command does; the menu only reads the window's
// state. UI thread only.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWidget;

// The items' command ids; each action's objectName is its id in decimal.
enum SystemMenuCommand : int {
    SC_SIZE = 0xF000,
    SC_MOVE = 0xF010,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_CLOSE = 0xF060,
    SC_RESTORE = 0xF120,
    IDM_ABOUTBOX = 16,
};

struct SystemMenuCommands {
    std::function<void()> onRestore;
    std::function<void()> onMinimize;
    std::function<void()> onMaximize;
    std::function<void()> onClose;
    std::function<void()> onAbout;
};

// Which items a window in this state offers: a maximised or minimised
// window can be restored but not moved or sized; neither state offers itself.
struct SystemMenuStates {
    bool restore = false;
    bool move = false;
    bool size = false;
    bool minimize = false;
    bool maximize = false;

    bool operator==(const SystemMenuStates&) const = default;
};
SystemMenuStates SystemMenuStatesOf(Qt::WindowStates state);

enum class FrameKeyMode { Move, Size };

// The window's geometry after one arrow key: Move shifts it, Size moves its
// right or bottom edge, never below `minimum`. Other keys give nothing.
std::optional<QRect> StepFrameByKey(FrameKeyMode mode, QRect geometry, int key, QSize minimum);

// Moves or resizes one window from the keyboard until Enter, a mouse click
// or Esc (which puts the geometry back). Keys go to the window while active.
class CKeyboardFrameMode : public QObject {
    Q_OBJECT

public:
    explicit CKeyboardFrameMode(QWidget& window);
    ~CKeyboardFrameMode() override;

    void Start(FrameKeyMode mode);
    bool IsActive() const { return m_active; }

signals:
    void Finished(bool kept);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Finish(bool keep);

    QWidget& m_window;
    FrameKeyMode m_mode = FrameKeyMode::Move;
    QRect m_original;
    bool m_active = false;
};

// The menu for a window in its present state; the caller pops it up. Move
// and Size start `frameMode`.
std::unique_ptr<QMenu> BuildSystemMenu(QWidget& window, CKeyboardFrameMode& frameMode,
                                       const SystemMenuCommands& commands, const QString& aboutText);

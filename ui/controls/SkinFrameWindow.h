// A frameless top-level window that draws its own skinned frame: the caption
// strip, the borders and the panel rules of the main window's layout, the
// rounded top corners (the window's shape), moving by the caption, resizing by
// the grip in the bottom-right corner, and the system menu (a right click on
// the caption; the window opens it for Alt+Space). The window deriving from it
// makes the caption's buttons and tells the frame about them, where its panes
// lie now and which control takes the focus back after a click on the frame.
// UI thread only.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class CKeyboardFrameMode;
class QMenu;

// Where the panes the frame rules off lie now.
struct SkinFrameLayout {
    int leftPaneLift = 0;  // the file list is shorter by this
    int settingsLift = 0;  // the progress row has moved up by this
    int areaToolRows = 1;  // the rows of the area tools below the navigation
    bool operator==(const SkinFrameLayout&) const = default;
};

class CSkinFrameWindow : public QWidget {
public:
    // Pixels of the strip at the top that drag the window.
    static constexpr int kCaptionHeight = 29;
    // The height of one row of area tools.
    static constexpr int kAreaToolRowHeight = 32;
    // The navigation group is centred in the window's width minus this.
    static constexpr int kNavigationSpan = 752;

    explicit CSkinFrameWindow(QWidget* parent = nullptr);
    ~CSkinFrameWindow() override;

    // Opens the window's own menu (Restore ... Close, About) at this
    // screen point, as a right click on the caption strip and Alt+Space do.
    void ShowSystemMenu(QPoint global);
    // The system menu while it is open, else null.
    QMenu* SystemMenu() const;
    // Move or Size of the system menu is following the keys.
    bool IsKeyboardFrameModeActive() const;

protected:
    void SetFrameLayout(const SkinFrameLayout& layout) { frameLayout = layout; }
    const SkinFrameLayout& FrameLayout() const { return frameLayout; }
    // The caption's maximise and restore buttons, which take turns.
    void SetCaptionButtons(QWidget* maximize, QWidget* restore);
    // The control that takes the focus after a click on the frame and after
    // Esc or Enter.
    void SetFocusHome(QWidget* home) { focusHome = home; }
    // The system menu's last item and what it does.
    void SetAboutItem(const QString& text, std::function<void()> command);

    // Cuts the window to its frame's shape for its size now.
    void ApplyWindowShape();
    void OnMinimize();
    void OnMaximize();
    void OnRestore();
    void OnCloseButton();

    // Draws the frame's artwork for the window's size; `full` adds the
    // settings panel under the file list.
    void PaintSkinFrame(QPainter& painter, bool full);
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FocusHome();

    SkinFrameLayout frameLayout;
    QPixmap cornerBitmap;
    QPointer<QWidget> maximizeButton;
    QPointer<QWidget> restoreButton;
    QPointer<QWidget> focusHome;
    QString aboutText;
    std::function<void()> aboutCommand;
    QPointer<QMenu> systemMenu;
    std::unique_ptr<CKeyboardFrameMode> frameMode;
    bool resizing = false;
    QPoint pressPoint;
    bool moving = false;
    QPoint movePoint;
};

// The main window's file list (control 999): one row per imported PDF with
// its lock, size, pages and status; a tip per cell, the output name drawn as
// a link, its own keys, a context menu and dropped files. The list knows no
// document: what the owner must act on leaves as signals with a direct
// connection (the owner's handler has run when the emitting call returns),
// and the tip of the output column asks the owner for the row's output file
// name. The list never scrolls sideways on its own. UI thread only.
#pragma once

#include <QTableWidget>
#include <functional>
#include <memory>
#include <optional>

class QMenu;

class CListCtrlEx : public QTableWidget {
    Q_OBJECT
public:
    // Menu 129 and its commands.
    static constexpr int kMenuRemoveItem = 32771;
    static constexpr int kMenuClearAll = 32772;
    static constexpr int kMenuInputPassword = 32773;
    // The row image that marks a locked document.
    static constexpr int kLockImage = 2;
    // Reasons of FileRowSelected besides the clicked column.
    static constexpr int kReasonKeyboard = 3;
    static constexpr int kReasonMenuSeveral = 2;
    static constexpr int kReasonMenuOne = -1;
    static constexpr int kReasonPassword = 0;

    explicit CListCtrlEx(QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    // The small image list: image i of a row shows icon i.
    void SetImageList(const QList<QIcon>& images);
    void SetItemImage(int row, int image);
    int GetItemImage(int row) const;
    void SetOutputNameSource(std::function<QString(int row)> source) { outputNameForRow_ = std::move(source); }

    // Row and column of a cell's label under a viewport point: the row is −1
    // unless the column is 0, 1 or 4.
    std::pair<int, int> HitTestCell(const QPoint& point) const;
    // The tip for a viewport point, when the cell under it has one.
    std::optional<QString> OnToolTipText(const QPoint& point) const;
    // Whether column 4's text is an output file name, not a format or status.
    static bool IsOutputFileName(const QString& text);
    // A tip of up to 79 characters stays; a longer one keeps its first 66 and
    // last 10 characters around "...".
    static QString FitToolTipText(const QString& text);
    // The output column's link font: "Arial", 15 pixels, underlined.
    QFont LinkFont() const { return linkFont_; }

    // Menu 129 with the commands' states for the current selection; each
    // action carries its id as data.
    std::unique_ptr<QMenu> CreateContextMenu();
    void OnMenuCommand(int id);
    // The first selected row, −1 when none.
    int FirstSelectedRow() const;
    int SelectedRowCount() const;

signals:
    void FileRowSelected(int row, int reason);
    void FilesDropped(const QStringList& paths);
    void PreviewLineScroll(int down);
    void PreviewWheel(int delta);
    void MenuCommand(int id);

protected:
    void OnMouseMove(const QPoint& point);
    void OnClick(const QPoint& point);
    void OnContextMenu(const QPoint& globalPoint);
    // The key rules; true when the key was taken.
    bool PreTranslateKey(QKeyEvent* event);
    void OnMouseWheel(QWheelEvent* event);
    void OnDropFiles(const QStringList& paths);

    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Brings a row into view without moving the columns sideways.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
    bool CursorInsideList() const;
    bool PageRangeMarkVisible() const;
    void KeepSelectionAfterPress();
    QRect IconRect(int row) const;

    QList<QIcon> images_;
    QFont linkFont_;
    std::function<QString(int row)> outputNameForRow_;
    // The row of the last current item (the selection mark), −1 when none.
    int selectionMark_ = -1;
    // A left press reached the list itself (not eaten), so its release clicks.
    bool leftPressed_ = false;
    // A press was eaten while the page range was marked invalid: its release
    // is eaten too, so that no click comes of it.
    bool releaseToEat_ = false;
};

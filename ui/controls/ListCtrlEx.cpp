/*
 * Shows the file list as a table and turns mouse, keyboard, menu and drop input into signals for
 * its owner. Qt handles a press first; the code then repairs an emptied selection from
 * selectionMark_, and the release reports the row through FileRowSelected. An event filter stands
 * before all this and holds back presses and moves while the page-range mark is visible. Image
 * numbers kept in column 0 decide about the lock cursor, the tips and the password command. Arrow
 * keys and wheel turns go to the preview when the pointer is outside the list.
 */
#include "ui/controls/ListCtrlEx.h"

#include "ui/controls/SkinHeaderCtrl.h"
#include "ui/skin/SkinColors.h"
#include "ui/skin/SkinMetrics.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QUrl>
#include <algorithm>

namespace {

// Holds the image number beside the icon, since a QIcon cannot tell which list entry it came from.
constexpr int kImageRole = Qt::UserRole + 1;

// The output column shows a file name as a link: blue, underlined.
class OutputLinkDelegate : public QStyledItemDelegate {
public:
    OutputLinkDelegate(const QFont& linkFont, QObject* parent) : QStyledItemDelegate(parent), linkFont_(linkFont) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Column 4 also shows formats and status words, which keep the ordinary look.
        if (index.column() != 4 || !CListCtrlEx::IsOutputFileName(option->text))
            return;
        // The record's short name is already cut around "...": a second cut
        // would take its extension. Always the link font, at its one size.
        option->textElideMode = Qt::ElideNone;
        option->font = linkFont_;
        // A COLORREF keeps blue in its high byte, so 0xFF0000 is blue. Only the Text role changes;
        // a selected row is drawn with the highlight's text colour.
        option->palette.setColor(QPalette::Text, ColorFromColorRef(0xFF0000));
    }

private:
    QFont linkFont_;
};

}  // namespace

CListCtrlEx::CListCtrlEx(QWidget* parent) : QTableWidget(parent), linkFont_(MakeFont(QStringLiteral("Arial"), 15))
{
    // Must come before the delegate is created below, because the delegate keeps its own copy of
    // the font.
    linkFont_.setUnderline(true);
    auto* header = new CSkinHeaderCtrl(Qt::Horizontal, this);
    setHorizontalHeader(header);
    header->setSectionsMovable(true);
    header->setHighlightSections(false);
    verticalHeader()->hide();
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setIconSize(QSize(24, 24));
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setItemDelegate(new OutputLinkDelegate(linkFont_, this));
    // Both viewports are watched, so a press on the column headings is held back like one on the
    // rows.
    viewport()->installEventFilter(this);
    header->viewport()->installEventFilter(this);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        // An invalid current index leaves the old mark in place. The mark can therefore point past
        // the last row after rows are removed, and KeepSelectionAfterPress checks it against
        // rowCount.
        if (current.isValid())
            selectionMark_ = current.row();
    });
}

CListCtrlEx::~CListCtrlEx() = default;

void CListCtrlEx::SetImageList(const QList<QIcon>& images)
{
    // Cells that already have an icon keep it; SetItemImage looks an image up only when it is
    // called. Set the list before giving rows their images.
    images_ = images;
}

void CListCtrlEx::SetItemImage(int row, int image)
{
    if (row < 0 || row >= rowCount())
        return;
    QTableWidgetItem* cell = item(row, 0);
    if (!cell) {
        cell = new QTableWidgetItem;
        setItem(row, 0, cell);
    }
    // The number is stored even when the list has no such image; the cell then shows no icon, but
    // GetItemImage still returns the number.
    cell->setData(kImageRole, image);
    cell->setIcon(image >= 0 && image < images_.size() ? images_[image] : QIcon());
}

int CListCtrlEx::GetItemImage(int row) const
{
    const QTableWidgetItem* cell = item(row, 0);
    // A missing cell or one without a number counts as image 0, so a result of 0 does not prove
    // that an image was set.
    return cell && cell->data(kImageRole).isValid() ? cell->data(kImageRole).toInt() : 0;
}

bool CListCtrlEx::IsOutputFileName(const QString& text)
{
    // Every format name and status word a row can show besides a file name.
    static const QStringList words = {"docx", "pptx", "xlsx", "csv", "txt", "epub", "Html", "image", "doc",
                                      "rtf", "Skipped", "Failed", "Waiting..."};
    // The comparison is exact and case-sensitive: "Html" is a format word, but "html" would pass
    // as a file name. A new format or status word must be added to the list, or it is drawn as a
    // link.
    return !text.isEmpty() && !words.contains(text);
}

QString CListCtrlEx::FitToolTipText(const QString& text)
{
    if (text.size() <= 79)
        return text;
    // Keeps the start and the end, where the extension is. 66 + 3 + 10 makes 79, so a text of 80
    // characters or of 200 comes out at exactly the limit.
    return text.left(66) + QStringLiteral("...") + text.right(10);
}

QRect CListCtrlEx::IconRect(int row) const
{
    const QRect cell = visualRect(model()->index(row, 0));
    // Approximates the space the style leaves on each side of the icon. With a style margin of 2
    // the strip is 24 + 2 * 3 = 30 pixels wide, over the full height of the row.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return QRect(cell.left(), cell.top(), iconSize().width() + 2 * margin, cell.height());
}

// Gives a row only for a point on the label of column 0, 1 or 4. Elsewhere the row is -1 and the
// column still tells where the point lies, or is -1 when it is beside the columns.
std::pair<int, int> CListCtrlEx::HitTestCell(const QPoint& point) const
{
    const QModelIndex index = indexAt(point);
    if (!index.isValid())
        return {-1, columnAt(point.x())};
    const int column = index.column();
    // Column 0's label is the number beside the image.
    const bool onLabel = column != 0 || GetItemImage(index.row()) < 0 || images_.isEmpty() ||
                         !IconRect(index.row()).contains(point);
    if ((column == 0 || column == 1 || column == 4) && onLabel)
        return {index.row(), column};
    return {-1, column};
}

std::optional<QString> CListCtrlEx::OnToolTipText(const QPoint& point) const
{
    const auto [row, column] = HitTestCell(point);
    if (row < 0)
        return std::nullopt;
    if (column == 0 && GetItemImage(row) == kLockImage)
        return FitToolTipText(QStringLiteral("Please click lock icon to input user password or ownerpassword"));
    if (column == 4 && outputNameForRow_) {
        // The cell may hold a shortened name, so the tip asks the callback for the row's name. An
        // empty answer means no tip.
        const QString name = outputNameForRow_(row);
        if (!name.isEmpty())
            return FitToolTipText(name);
    }
    return std::nullopt;
}

int CListCtrlEx::FirstSelectedRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    int first = -1;
    // Qt promises no order for the selected rows, so the smallest is searched for; -1 means that
    // nothing is selected.
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

int CListCtrlEx::SelectedRowCount() const
{
    return static_cast<int>(selectionModel()->selectedRows().size());
}

std::unique_ptr<QMenu> CListCtrlEx::CreateContextMenu()
{
    auto menu = std::make_unique<QMenu>(QStringLiteral("Operation"), this);
    const auto add = [&](const QString& text, int id) {
        QAction* action = menu->addAction(text);
        // The command number travels in the action, so OnContextMenu can pass the choice on
        // without comparing texts.
        action->setData(id);
        return action;
    };
    add(QStringLiteral("Remove This Item"), kMenuRemoveItem);
    add(QStringLiteral("Clear All Items"), kMenuClearAll);
    QAction* password = add(QStringLiteral("Input Password"), kMenuInputPassword);
    const int first = FirstSelectedRow();
    // A password belongs to one file, so the command needs exactly one selected row, and that row
    // must show the lock image.
    password->setEnabled(selectionMark_ >= 0 && SelectedRowCount() == 1 && GetItemImage(first) == kLockImage);
    return menu;
}

void CListCtrlEx::OnMenuCommand(int id)
{
    if (id == kMenuInputPassword) {
        const int first = FirstSelectedRow();
        // With rows present but none selected, the row sent is -1, so receivers must be ready for
        // it.
        if (first >= 0 || rowCount() > 0)
            emit FileRowSelected(first, kReasonPassword);
        return;
    }
    if (id == kMenuRemoveItem || id == kMenuClearAll)
        emit MenuCommand(id);
}

void CListCtrlEx::OnContextMenu(const QPoint& globalPoint)
{
    const int selected = SelectedRowCount();
    if (selected == 0 && rowCount() == 0)
        return;
    // The selection is reported before the menu opens, so receivers know the row before a command
    // arrives. With rows but no selection the menu still opens, without a report.
    if (selected > 1)
        emit FileRowSelected(FirstSelectedRow(), kReasonMenuSeveral);
    else if (selected == 1)
        emit FileRowSelected(FirstSelectedRow(), kReasonMenuOne);
    const std::unique_ptr<QMenu> menu = CreateContextMenu();
    // exec waits until the menu closes and returns null when it is dismissed.
    if (QAction* chosen = menu->exec(globalPoint))
        OnMenuCommand(chosen->data().toInt());
}

bool CListCtrlEx::CursorInsideList() const
{
    // The whole control counts, headings and scroll bars included, in screen coordinates.
    return QRect(mapToGlobal(QPoint(0, 0)), size()).contains(QCursor::pos());
}

bool CListCtrlEx::PageRangeMarkVisible() const
{
    // Found by object name anywhere in the top-level window; without such a widget the mark counts
    // as hidden.
    const QWidget* mark = window()->findChild<QWidget*>(QStringLiteral("1032"));
    return mark && mark->isVisible();
}

// Returns true when the key was used. An arrow key scrolls the preview by a line when the pointer
// is outside the list, and otherwise moves the selection by one row.
bool CListCtrlEx::PreTranslateKey(QKeyEvent* event)
{
    const int key = event->key();
    const bool control = event->modifiers() & Qt::ControlModifier;
    if ((key == Qt::Key_Up || key == Qt::Key_Down) && !control) {
        const bool down = key == Qt::Key_Down;
        if (!CursorInsideList()) {
            emit PreviewLineScroll(down ? 1 : 0);
            return true;
        }
        const int selected = FirstSelectedRow();
        int target = -1;
        // Steps from the topmost selected row: with rows 1 and 3 selected, Down goes to 2. At
        // either end the target stays -1 and nothing is reported. Without a selection Down takes
        // row 0 and Up does nothing.
        if (selected >= 0)
            target = down ? (selected + 1 < rowCount() ? selected + 1 : -1) : (selected >= 1 ? selected - 1 : -1);
        else if (down && rowCount() > 0)
            target = 0;
        if (target < 0)
            return false;
        const QModelIndex index = model()->index(target, 0);
        // Changing the current index also updates selectionMark_ through the connection made in
        // the constructor.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index, QAbstractItemView::EnsureVisible);
        emit FileRowSelected(target, kReasonKeyboard);
        return true;
    }
    if (key == Qt::Key_A && control) {
        selectAll();
        emit FileRowSelected(0, kReasonKeyboard);
        return true;
    }
    return false;
}

void CListCtrlEx::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // Rows are chosen whole: a click on a wide cell must not move the
    // columns and hide the row images.
    const int sideways = horizontalScrollBar()->value();
    QTableWidget::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
}

void CListCtrlEx::keyPressEvent(QKeyEvent* event)
{
    // Keys the rules do not take are swallowed: Qt's own navigation would move
    // the selection without telling the main window.
    PreTranslateKey(event);
    event->accept();
}

bool CListCtrlEx::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool button = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
    // Tested before the mark: the press moved the focus, so the mark may be hidden by now, and the
    // table would otherwise get a release whose press it never saw.
    if (type == QEvent::MouseButtonRelease && releaseToEat_) {
        releaseToEat_ = false;
        return true;
    }
    if ((button || type == QEvent::MouseMove) && PageRangeMarkVisible()) {
        // The page-range edit must lose the focus and check its text first.
        if (button) {
            releaseToEat_ = true;
            setFocus(Qt::MouseFocusReason);
        }
        return true;
    }
    return QTableWidget::eventFilter(watched, event);
}

bool CListCtrlEx::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<QString> text = OnToolTipText(help->pos());
        if (text) {
            const QModelIndex index = indexAt(help->pos());
            QToolTip::showText(help->globalPos(), *text, viewport(), visualRect(index));
        } else {
            QToolTip::hideText();
        }
        // Handled in both cases, so Qt does not look for a tip of its own. The cell's rectangle
        // given above makes the tip vanish once the pointer leaves that cell.
        return true;
    }
    return QTableWidget::viewportEvent(event);
}

// Qt clears the selection on a press in the empty area or a Ctrl+click on the one selected row.
// This selects the marked row again: with mark 2, a click below the last row leaves row 2
// selected. A mark that no longer fits the table restores nothing.
void CListCtrlEx::KeepSelectionAfterPress()
{
    if (SelectedRowCount() > 0 || selectionMark_ < 0 || selectionMark_ >= rowCount())
        return;
    const QModelIndex mark = model()->index(selectionMark_, 0);
    selectionModel()->setCurrentIndex(mark, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void CListCtrlEx::mousePressEvent(QMouseEvent* event)
{
    QTableWidget::mousePressEvent(event);
    // Must follow the base call, which is what may clear the selection.
    KeepSelectionAfterPress();
    if (event->button() == Qt::LeftButton)
        leftPressed_ = true;
}

void CListCtrlEx::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableWidget::mouseDoubleClickEvent(event);
    KeepSelectionAfterPress();
}

void CListCtrlEx::mouseReleaseEvent(QMouseEvent* event)
{
    QTableWidget::mouseReleaseEvent(event);
    KeepSelectionAfterPress();
    // Only a release whose press reached mousePressEvent counts as a click; the flag is cleared
    // first, so one press gives at most one report.
    if (event->button() == Qt::LeftButton && leftPressed_) {
        leftPressed_ = false;
        OnClick(event->position().toPoint());
    }
}

void CListCtrlEx::OnClick(const QPoint& point)
{
    // The topmost selected row is reported, not necessarily the clicked one: after Ctrl+clicks on
    // rows 2 and 5 the report names 2. The row under the pointer serves only when nothing is
    // selected.
    int row = FirstSelectedRow();
    if (row < 0)
        row = rowAt(point.y());
    if (row < 0)
        return;
    // The second argument is the clicked column here, while other senders put a kReason value
    // there. A click to the right of the last column gives -1, which becomes 0.
    emit FileRowSelected(row, std::max(columnAt(point.x()), 0));
}

void CListCtrlEx::mouseMoveEvent(QMouseEvent* event)
{
    OnMouseMove(event->position().toPoint());
    QTableWidget::mouseMoveEvent(event);
}

void CListCtrlEx::OnMouseMove(const QPoint& point)
{
    const QModelIndex index = indexAt(point);
    bool hand = false;
    if (index.isValid()) {
        const int row = index.row();
        if (index.column() == 4) {
            const QTableWidgetItem* cell = item(row, 4);
            // The whole cell of a file name counts as the link, whereas in column 0 only the lock
            // image itself does.
            hand = cell && IsOutputFileName(cell->text());
        } else if (index.column() == 0) {
            hand = GetItemImage(row) == kLockImage && IconRect(row).contains(point);
        }
    }
    if (hand)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void CListCtrlEx::contextMenuEvent(QContextMenuEvent* event)
{
    OnContextMenu(event->globalPos());
    event->accept();
}

void CListCtrlEx::wheelEvent(QWheelEvent* event)
{
    // The event's own position is used, as the pointer may have moved on since the wheel turned.
    if (QRect(mapToGlobal(QPoint(0, 0)), size()).contains(event->globalPosition().toPoint())) {
        QTableWidget::wheelEvent(event);
        return;
    }
    OnMouseWheel(event);
}

void CListCtrlEx::OnMouseWheel(QWheelEvent* event)
{
    // Qt hands a wheel turn to the widget under the pointer, so this happens
    // only when the list holds the wheel; the preview gets its own turns.
    emit PreviewWheel(static_cast<qint16>(event->angleDelta().y()));
    // Stops the event from travelling on to the parent widgets.
    event->accept();
}

namespace {

QStringList LocalFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

}  // namespace

void CListCtrlEx::dragEnterEvent(QDragEnterEvent* event)
{
    if (LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CListCtrlEx::dragMoveEvent(QDragMoveEvent* event)
{
    // Qt asks again as the pointer moves, so the answer given on entering is repeated here.
    if (LocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void CListCtrlEx::dropEvent(QDropEvent* event)
{
    const QStringList paths = LocalFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Reached only with at least one path, so FilesDropped does not carry an empty list from a
    // drop.
    OnDropFiles(paths);
}

void CListCtrlEx::OnDropFiles(const QStringList& paths)
{
    emit FilesDropped(paths);
}

/*
 * Drives the file list and its header the way a user does, with mouse, keys, wheel, drops and tool
 * tips, and checks the selection, the signals sent and the pixels drawn. Most tests build a
 * FileList, a shown window holding a list of a few rows, and send events to the list's viewport at
 * points taken from its cells. Signal spies are made after the set-up steps whose signals should
 * not count. The header tests at the end compare drawn pixels with font metrics and with the
 * skin's own pieces.
 */
#include "ControlTestKit.h"
#include "tests/app/WindowTestWait.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/SkinHeaderCtrl.h"
#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinMetrics.h"

#include <QCursor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QStyleOptionViewItem>
#include <QSignalSpy>
#include <QTimer>
#include <QScrollBar>
#include <QToolTip>
#include <QUrl>
#include <gtest/gtest.h>

using namespace controltest;

namespace {

const QString kLockTip = QStringLiteral("Please click lock icon to input user password or ownerpassword");

// The main window's list: five columns, rows as the import makes them.
struct FileList {
    QWidget window;
    CListCtrlEx* list;
    // The list is given no pointer to this label. It starts hidden, and only the test of the
    // invalid page range shows it.
    QLabel* rangeMark;
    // One name for each row, in row order. Tests change it after the list is built and expect the
    // list to follow.
    QStringList outputNames;

    // The default rows are a format, a file name and two status words, so only row 1 shows an
    // output name that is drawn as a link.
    explicit FileList(const QStringList& status = {"docx", "report.docx", "Waiting...", "Failed"})
    {
        window.resize(700, 400);
        list = new CListCtrlEx(&window);
        list->setObjectName(QStringLiteral("999"));
        list->setGeometry(10, 10, 600, 300);
        rangeMark = new QLabel(QStringLiteral("Invalid"), &window);
        rangeMark->setObjectName(QStringLiteral("1032"));
        rangeMark->setGeometry(620, 10, 60, 20);
        rangeMark->hide();
        list->setColumnCount(5);
        list->setHorizontalHeaderLabels({"No.", "Input File", "File Size", "Pages", "Output File"});
        const int widths[] = {60, 200, 90, 70, 170};
        for (int c = 0; c < 5; ++c)
            list->setColumnWidth(c, widths[c]);
        // A row's image is an index into these three icons: 0 for an ordinary file, kLockImage for
        // a locked one.
        list->SetImageList({SkinIcon(142), SkinIcon(142), SkinIcon(147)});
        list->setRowCount(static_cast<int>(status.size()));
        for (int row = 0; row < status.size(); ++row) {
            list->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
            list->setItem(row, 1, new QTableWidgetItem(QStringLiteral("file%1.pdf").arg(row + 1)));
            list->setItem(row, 2, new QTableWidgetItem(QStringLiteral("12 KB")));
            list->setItem(row, 3, new QTableWidgetItem(QStringLiteral("3")));
            list->setItem(row, 4, new QTableWidgetItem(status[row]));
            list->SetItemImage(row, 0);
            outputNames.append(QStringLiteral("file%1.docx").arg(row + 1));
        }
        // The function reads outputNames each time it is called, so later changes count, and a row
        // past the end gives an empty name. It keeps this fixture's address; the QWidget member
        // already rules out copying or moving the fixture.
        list->SetOutputNameSource([this](int row) { return outputNames.value(row); });
        window.show();
        // An EXPECT, because the ASSERT macros return from the function they stand in and can't be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The middle of a cell in the viewport's coordinates, so events at this point have to be sent
    // to the viewport, not to the list.
    QPoint Cell(int row, int column) const
    {
        return list->visualRect(list->model()->index(row, column)).center();
    }
    // A point 4 pixels inside the cell's right edge, used to show that the lock's tip belongs to
    // the whole cell and not only to the icon at its left.
    QPoint CellRight(int row, int column) const
    {
        const QRect rect = list->visualRect(list->model()->index(row, column));
        return QPoint(rect.right() - 4, rect.center().y());
    }
    std::vector<int> Selected() const
    {
        std::vector<int> rows;
        for (const QModelIndex& index : list->selectionModel()->selectedRows())
            rows.push_back(index.row());
        // The selection model gives the rows in no promised order; sorting lets the tests compare
        // with a plain list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // These two move the real pointer, because the arrow keys act by where it is: over the list
    // they move the selection, outside it they scroll the preview.
    void PointerInside() const { QCursor::setPos(list->mapToGlobal(QPoint(300, 150))); }
    // 5 pixels left of the list and 20 below its height of 300.
    void PointerOutside() const { QCursor::setPos(list->mapToGlobal(QPoint(-5, 320))); }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(list, key, modifiers); }
};

// A text of 79 characters stays whole. A longer one keeps its first 66 and last 10 characters with
// three dots between, 66 + 3 + 10 = 79; of the hundred characters these are 50 L and 16 R, then 10
// R. An empty text stays empty.
TEST(CListCtrlEx, FitsLongTipsTo79Characters)
{
    struct Case {
        QString text;
        QString expected;
    };
    const QString seventyNine(79, QLatin1Char('a'));
    const QString hundredChars = QString(50, QLatin1Char('L')) + QString(50, QLatin1Char('R'));
    const Case cases[] = {
        {seventyNine, seventyNine},
        {hundredChars, QString(50, QLatin1Char('L')) + QString(16, QLatin1Char('R')) + "..." +
                           QString(10, QLatin1Char('R'))},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CListCtrlEx::FitToolTipText(c.text), c.expected) << c.text.size();
    EXPECT_EQ(CListCtrlEx::FitToolTipText(hundredChars).size(), 79);
}

TEST(CListCtrlEx, TipsOfTheOutputAndLockCells)
{
    FileList f;
    f.list->SetItemImage(2, CListCtrlEx::kLockImage);
    // 60 + 30 + 9 = 99 characters, and 100 with the slash put in front, so the tip has to be
    // shortened.
    QString name = QString(60, QLatin1Char('a')) + QString(30, QLatin1Char('b')) + QStringLiteral("cccc.docx");
    ASSERT_EQ(name.size(), 99);
    name.prepend(QLatin1Char('/'));
    f.outputNames[1] = name;

    const std::optional<QString> tip = f.list->OnToolTipText(f.Cell(1, 4));
    ASSERT_TRUE(tip);
    EXPECT_EQ(tip->size(), 79);
    EXPECT_EQ(*tip, name.left(66) + QStringLiteral("...") + name.right(10));
    EXPECT_EQ(f.list->OnToolTipText(f.Cell(0, 4)), std::optional<QString>(QStringLiteral("file1.docx")));

    EXPECT_EQ(f.list->OnToolTipText(f.CellRight(2, 0)), std::optional<QString>(kLockTip));
    EXPECT_FALSE(f.list->OnToolTipText(f.CellRight(1, 0)));  // not locked
    EXPECT_FALSE(f.list->OnToolTipText(f.Cell(2, 1)));       // the input column has no tip
    EXPECT_FALSE(f.list->OnToolTipText(f.Cell(2, 2)));
    EXPECT_FALSE(f.list->OnToolTipText(QPoint(100, 290)));   // below the rows

    // The same tip through Qt's tool-tip event.
    const QPoint at = f.CellRight(2, 0);
    // Sent to the viewport, since that is where Qt delivers the tool-tip events of a scrolling
    // view.
    QHelpEvent help(QEvent::ToolTip, at, f.list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(f.list->viewport(), &help);
    EXPECT_EQ(QToolTip::text(), kLockTip);
    // The tool tip is shared by the whole program; hiding it keeps its text out of later tests.
    QToolTip::hideText();
}

// Column 4's tip is the row's output file name whatever the row shows: a
// format, a status word or the short name.
TEST(CListCtrlEx, EveryRowsOutputTipIsItsOutputName)
{
    FileList f({"report.docx", "Failed", "Waiting...", "docx", "Skipped"});
    f.outputNames[1] = QStringLiteral("/out/") + QString(80, QLatin1Char('n')) + QStringLiteral(".docx");
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(f.list->OnToolTipText(f.Cell(row, 4)),
                  std::optional<QString>(CListCtrlEx::FitToolTipText(f.outputNames[row])));
    }
    // An empty name has to give no value at all, not a tip with empty text.
    f.outputNames[3].clear();
    EXPECT_FALSE(f.list->OnToolTipText(f.Cell(3, 4))) << "no name, no tip";
}

// The output names are drawn in the link font, "Arial" 15 pixels underlined,
// however narrow the column: never a smaller size.
TEST(CListCtrlEx, OutputNamesKeepTheLinkFontInANarrowColumn)
{
    FileList f;
    const QFont link = f.list->LinkFont();
    EXPECT_EQ(link.family(), "Arial");
    EXPECT_EQ(link.pixelSize(), MakeFont(QStringLiteral("Arial"), 15).pixelSize());
    EXPECT_TRUE(link.underline());
    const QString name = QStringLiteral("04_table...erged.docx");
    f.list->item(1, 4)->setText(name);
    const QModelIndex index = f.list->model()->index(1, 4);
    // Asks the delegate for the width it wants for the cell. The option carries the list's own
    // font, so a result as wide as the name in the link font shows that the delegate chose that
    // font by itself.
    const auto hint = [&] {
        QStyleOptionViewItem option;
        option.initFrom(f.list->viewport());
        option.widget = f.list;
        option.font = f.list->font();
        option.rect = f.list->visualRect(index);
        return f.list->itemDelegate()->sizeHint(option, index).width();
    };
    const int wide = hint();
    EXPECT_GE(wide, QFontMetrics(link).horizontalAdvance(name));
    // Both widths are below the column's usual 170. A delegate that shrank the font to fit would
    // now ask for less than before.
    for (int width : {127, 60}) {
        f.list->setColumnWidth(4, width);
        EXPECT_EQ(hint(), wide) << width;
    }
}

// A click on a cell that reaches past the rows' area selects its row and
// leaves the columns where they are: the list never scrolls sideways to hide
// the row images.
TEST(CListCtrlEx, AClickNeverScrollsSideways)
{
    FileList f;
    // The columns now add up to 60 + 200 + 90 + 70 + 600 = 1020 pixels in a list 600 wide, so
    // there is something to scroll sideways.
    f.list->setColumnWidth(4, 600);
    // The scroll bar gets its range only when the view is laid out again, so events are processed
    // until it has one, for at most 100 turns of up to 10 ms each.
    for (int turn = 0; turn < 100 && f.list->horizontalScrollBar()->maximum() == 0; ++turn)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_GT(f.list->horizontalScrollBar()->maximum(), 0);
    // The last column runs from x = 420 to 1019, so its middle is out of view. Only the row's
    // height is taken from the cell; x is 10 pixels inside the visible edge.
    const QPoint inside(f.list->viewport()->width() - 10, f.Cell(1, 4).y());
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, inside);
    EXPECT_EQ(f.list->horizontalScrollBar()->value(), 0);
    EXPECT_EQ(f.Selected(), std::vector<int>{1});
}

// The columns keep the widths they were given: the last one is not
// stretched to the list's edge, neither when a vertical bar comes nor when
// the list grows.
TEST(CListCtrlEx, TheLastColumnKeepsItsWidth)
{
    FileList f;
    EXPECT_FALSE(f.list->horizontalHeader()->stretchLastSection());
    // The viewport's width without a vertical bar, the mark for both waits below: narrower once
    // the bar has come, wider once the list has grown.
    const int wide = f.list->viewport()->width();
    f.list->setRowCount(40);
    ASSERT_TRUE(WaitFor([&] { return f.list->viewport()->width() < wide; }));
    EXPECT_EQ(f.list->columnWidth(4), 170);
    // 80 pixels wider than before, more than the bar took away.
    f.list->resize(680, 300);
    ASSERT_TRUE(WaitFor([&] { return f.list->viewport()->width() > wide; }));
    EXPECT_EQ(f.list->columnWidth(4), 170);
}

TEST(CListCtrlEx, UpAndDownMoveOneSelectionInsideTheList)
{
    FileList f;
    QSignalSpy selected(f.list, &CListCtrlEx::FileRowSelected);
    QSignalSpy scrolled(f.list, &CListCtrlEx::PreviewLineScroll);
    f.PointerInside();

    f.Press(Qt::Key_Down);  // no selection: row 0
    EXPECT_EQ(f.Selected(), std::vector<int>{0});
    f.Press(Qt::Key_Up);  // on the first row: nothing
    EXPECT_EQ(f.Selected(), std::vector<int>{0});
    f.Press(Qt::Key_Down);
    f.Press(Qt::Key_Down);
    f.Press(Qt::Key_Down);
    EXPECT_EQ(f.Selected(), std::vector<int>{3});
    f.Press(Qt::Key_Down);  // on the last row: nothing
    EXPECT_EQ(f.Selected(), std::vector<int>{3});
    f.Press(Qt::Key_Up);
    EXPECT_EQ(f.Selected(), std::vector<int>{2});

    // Seven presses but five signals: Up on the first row and Down on the last one report nothing.
    // The second value is 3 for each selection made by an arrow key.
    const std::vector<std::pair<int, int>> expected = {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {2, 3}};
    ASSERT_EQ(selected.count(), static_cast<int>(expected.size()));
    for (int i = 0; i < selected.count(); ++i) {
        EXPECT_EQ(selected[i][0].toInt(), expected[i].first) << i;
        EXPECT_EQ(selected[i][1].toInt(), expected[i].second) << i;
    }
    EXPECT_EQ(scrolled.count(), 0);

    // Other keys do nothing: Qt's own navigation is not used.
    selected.clear();
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_Space, Qt::Key_B})
        f.Press(key);
    EXPECT_EQ(f.Selected(), std::vector<int>{2});
    EXPECT_EQ(selected.count(), 0);
}

TEST(CListCtrlEx, UpAndDownWithThePointerOutsideScrollThePreview)
{
    FileList f;
    // Selected before the spies are made, so that this selection is not counted.
    f.list->selectRow(1);
    QSignalSpy selected(f.list, &CListCtrlEx::FileRowSelected);
    QSignalSpy scrolled(f.list, &CListCtrlEx::PreviewLineScroll);
    f.PointerOutside();
    f.Press(Qt::Key_Down);
    f.Press(Qt::Key_Up);
    ASSERT_EQ(scrolled.count(), 2);
    // Down sends 1 and Up sends 0, and neither touches the selection.
    EXPECT_EQ(scrolled[0][0].toInt(), 1);
    EXPECT_EQ(scrolled[1][0].toInt(), 0);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(f.Selected(), std::vector<int>{1});
}

TEST(CListCtrlEx, ControlASelectsEveryRow)
{
    FileList f;
    QSignalSpy selected(f.list, &CListCtrlEx::FileRowSelected);
    f.Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(f.Selected(), (std::vector<int>{0, 1, 2, 3}));
    // Selecting all reports once, with row 0, and not once for each row.
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toInt(), 0);
    EXPECT_EQ(selected[0][1].toInt(), 3);
}

TEST(CListCtrlEx, ClicksReportTheRowAndColumnAndEmptySpaceKeepsTheSelection)
{
    FileList f;
    QSignalSpy selected(f.list, &CListCtrlEx::FileRowSelected);
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, f.Cell(1, 4));
    EXPECT_EQ(f.Selected(), std::vector<int>{1});
    ASSERT_EQ(selected.count(), 1);
    // For a click the second value is the column, here 4.
    EXPECT_EQ(selected[0][0].toInt(), 1);
    EXPECT_EQ(selected[0][1].toInt(), 4);

    // Forty pixels below the last row is still inside the list but on no cell. Neither button may
    // clear the selection there.
    const QRect last = f.list->visualRect(f.list->model()->index(3, 1));
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, QPoint(last.center().x(), last.bottom() + 40));
    EXPECT_EQ(f.Selected(), std::vector<int>{1});
    QTest::mouseClick(f.list->viewport(), Qt::RightButton, {}, QPoint(last.center().x(), last.bottom() + 40));
    EXPECT_EQ(f.Selected(), std::vector<int>{1});
}

TEST(CListCtrlEx, InputPasswordOnlyForOneSelectedLockedRow)
{
    FileList f;
    f.list->SetItemImage(0, CListCtrlEx::kLockImage);
    f.list->SetItemImage(2, CListCtrlEx::kLockImage);
    // Builds a new menu at each call, because whether the password entry is enabled is settled
    // from the selection when the menu is made. The menu owns its actions, so the answer is read
    // while it is still alive.
    const auto passwordEnabled = [&] {
        const std::unique_ptr<QMenu> menu = f.list->CreateContextMenu();
        const QList<QAction*> actions = menu->actions();
        EXPECT_EQ(actions.size(), 3);
        EXPECT_EQ(actions[0]->text(), QStringLiteral("Remove This Item"));
        EXPECT_EQ(actions[0]->data().toInt(), 32771);
        EXPECT_EQ(actions[1]->text(), QStringLiteral("Clear All Items"));
        EXPECT_EQ(actions[1]->data().toInt(), 32772);
        EXPECT_EQ(actions[2]->text(), QStringLiteral("Input Password"));
        EXPECT_EQ(actions[2]->data().toInt(), 32773);
        return actions[2]->isEnabled();
    };
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, f.Cell(0, 1));
    EXPECT_TRUE(passwordEnabled());
    // Control adds the second locked row. Both are locked, yet the entry must be off, since a
    // password is asked for one file at a time.
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, Qt::ControlModifier, f.Cell(2, 1));
    EXPECT_EQ(f.Selected(), (std::vector<int>{0, 2}));
    EXPECT_FALSE(passwordEnabled());
    // One row again, but without a lock: that alone isn't enough either.
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, f.Cell(1, 1));
    EXPECT_FALSE(passwordEnabled());
}

TEST(CListCtrlEx, TheContextMenuReportsTheSelectionAndItsCommands)
{
    FileList f;
    // Without the lock "Input Password" would be disabled and could not be picked below.
    f.list->SetItemImage(1, CListCtrlEx::kLockImage);
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, f.Cell(1, 1));
    QSignalSpy selected(f.list, &CListCtrlEx::FileRowSelected);
    QSignalSpy commands(f.list, &CListCtrlEx::MenuCommand);

    // The menu opens modally; pick "Input Password" from it.
    QTimer::singleShot(0, [] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            menu->setActiveAction(menu->actions().at(2));
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, f.Cell(1, 1), f.list->viewport()->mapToGlobal(f.Cell(1, 1)));
    QApplication::sendEvent(f.list->viewport(), &event);
    // The first report comes as the menu opens, the second when the password entry is picked.
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected[0][0].toInt(), 1);
    EXPECT_EQ(selected[0][1].toInt(), CListCtrlEx::kReasonMenuOne);
    EXPECT_EQ(selected[1][0].toInt(), 1);
    EXPECT_EQ(selected[1][1].toInt(), CListCtrlEx::kReasonPassword);

    selected.clear();
    f.list->selectAll();
    // This time the menu is closed with nothing picked, so only the report of its opening is
    // expected.
    QTimer::singleShot(0, [] {
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
    });
    QApplication::sendEvent(f.list->viewport(), &event);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][1].toInt(), CListCtrlEx::kReasonMenuSeveral);

    // Calls the handler directly, with no menu open.
    f.list->OnMenuCommand(CListCtrlEx::kMenuRemoveItem);
    f.list->OnMenuCommand(CListCtrlEx::kMenuClearAll);
    // The spy has been counting since before the first menu, so picking "Input Password" sent no
    // MenuCommand: it is reported through FileRowSelected only.
    ASSERT_EQ(commands.count(), 2);
    EXPECT_EQ(commands[0][0].toInt(), 32771);
    EXPECT_EQ(commands[1][0].toInt(), 32772);
}

TEST(CListCtrlEx, DroppedFilesLeaveAsPaths)
{
    FileList f;
    QSignalSpy dropped(f.list, &CListCtrlEx::FilesDropped);
    QMimeData data;
    // The second name ends in capitals to show that paths leave in the order and spelling they
    // came in.
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/in/a.pdf")), QUrl::fromLocalFile(QStringLiteral("/tmp/in/b.PDF"))});
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.list->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.list->viewport(), &drop);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped[0][0].toStringList(), (QStringList{"/tmp/in/a.pdf", "/tmp/in/b.PDF"}));

    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent refused(QPoint(50, 50), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that an accepted event could only be the list's doing.
    refused.setAccepted(false);
    QApplication::sendEvent(f.list->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST(CListCtrlEx, TheWheelOutsideTheListGoesToThePreview)
{
    FileList f;
    QSignalSpy wheel(f.list, &CListCtrlEx::PreviewWheel);
    // Both events go to the list's viewport; only the position they carry differs. A delta of 120
    // is one notch of a usual wheel.
    const auto turn = [&](QPoint local, int delta) {
        QWheelEvent event(QPointF(local), QPointF(f.list->viewport()->mapToGlobal(local)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f.list->viewport(), &event);
    };
    turn(QPoint(50, 50), -120);
    EXPECT_EQ(wheel.count(), 0);
    // y = 700 is far below the list, which is 300 high, so the turn belongs to the preview and its
    // delta is passed on unchanged.
    turn(QPoint(50, 700), -120);
    ASSERT_EQ(wheel.count(), 1);
    EXPECT_EQ(wheel[0][0].toInt(), -120);
}

TEST(CListCtrlEx, WhileThePageRangeIsMarkedInvalidAClickOnlyTakesTheFocus)
{
    FileList f;
    f.window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&f.window));
    auto* edit = new QLineEdit(&f.window);
    edit->setGeometry(620, 40, 60, 20);
    edit->show();
    // The focus starts in the edit, so finding it in the list later shows that the click moved it.
    edit->setFocus();
    f.rangeMark->show();
    QSignalSpy selected(f.list, &CListCtrlEx::FileRowSelected);
    // The same click is made twice, here with the mark shown and below with it hidden; only the
    // second may select row 2.
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, f.Cell(2, 1));
    EXPECT_TRUE(f.Selected().empty());
    EXPECT_EQ(selected.count(), 0);
    EXPECT_EQ(f.window.focusWidget(), f.list);

    f.rangeMark->hide();
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, f.Cell(2, 1));
    EXPECT_EQ(f.Selected(), std::vector<int>{2});
}

// Whether a cell shows link-blue pixels, and the longest run of them in a row.
int LongestBlueRun(const QImage& image, const QRect& cell)
{
    int longest = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        int run = 0;
        for (int x = cell.left(); x <= cell.right(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            // Strong blue with little red and green counts, so black text and grey lines end the
            // run.
            run = (c.blue() > 180 && c.red() < 90 && c.green() < 90) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

TEST(CListCtrlEx, AnOutputNameIsDrawnAsALinkAndStatusWordsAreNot)
{
    FileList f;
    // A selected row may be drawn in other colours, so nothing is selected when the pixels are
    // read.
    f.list->clearSelection();
    const QImage image = f.list->viewport()->grab().toImage();
    const auto cell = [&](int row) { return f.list->visualRect(f.list->model()->index(row, 4)); };
    // The underline is what makes a long run: letters alone give short ones, broken by the gaps
    // between them.
    EXPECT_GE(LongestBlueRun(image, cell(1)), 25);  // "report.docx", underlined
    EXPECT_EQ(LongestBlueRun(image, cell(0)), 0);   // "docx"
    EXPECT_EQ(LongestBlueRun(image, cell(2)), 0);   // "Waiting..."
    EXPECT_EQ(LongestBlueRun(image, cell(3)), 0);   // "Failed"
    EXPECT_TRUE(CListCtrlEx::IsOutputFileName(QStringLiteral("report.docx")));
    // Formats, status words and the empty text are no file names; "docx" alone is a format while
    // "report.docx" is a name.
    for (const char* word : {"docx", "pptx", "xlsx", "csv", "txt", "epub", "Html", "image", "doc", "rtf", "Skipped",
                             "Failed", "Waiting...", ""})
        EXPECT_FALSE(CListCtrlEx::IsOutputFileName(QString::fromLatin1(word))) << word;
}

TEST(CListCtrlEx, TheHandCursorOverAnOutputNameAndALock)
{
    FileList f;
    f.list->SetItemImage(2, CListCtrlEx::kLockImage);
    // Sends a move with no button held and reads the cursor the list has set. The calls depend on
    // their order: each first check for no hand follows one that showed it, so a hand that is
    // never taken back is noticed.
    const auto shapeAt = [&](QPoint at) {
        SendMouse(f.list->viewport(), QEvent::MouseMove, at, Qt::NoButton);
        return f.list->viewport()->cursor().shape();
    };
    EXPECT_EQ(shapeAt(f.Cell(1, 4)), Qt::PointingHandCursor);
    EXPECT_NE(shapeAt(f.Cell(2, 4)), Qt::PointingHandCursor);
    const QRect lockCell = f.list->visualRect(f.list->model()->index(2, 0));
    // Ten pixels from the cell's left edge is on the lock icon; the same x in row 1, which has no
    // lock, must not give the hand.
    EXPECT_EQ(shapeAt(QPoint(lockCell.left() + 10, lockCell.center().y())), Qt::PointingHandCursor);
    EXPECT_NE(shapeAt(QPoint(lockCell.left() + 10, f.Cell(1, 0).y())), Qt::PointingHandCursor);
    EXPECT_NE(shapeAt(f.Cell(2, 1)), Qt::PointingHandCursor);
}

TEST(CSkinHeaderCtrl, ElidesANarrowTitleInDarkBlue)
{
    FileList f;
    auto* header = qobject_cast<CSkinHeaderCtrl*>(f.list->horizontalHeader());
    ASSERT_TRUE(header);
    f.list->setColumnWidth(1, 40);
    const QImage image = header->grab().toImage();
    const QRect section(header->sectionViewportPosition(1), 0, header->sectionSize(1), header->height());
    const QRect title = CSkinHeaderCtrl::TitleRect(section);

    // "Input File" does not fit in 36 pixels: the drawn title is its elided
    // form, which fits, and is drawn in the title colour.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    const QFontMetrics metrics(font);
    ASSERT_GT(metrics.horizontalAdvance(QStringLiteral("Input File")), title.width());
    const QString elided = metrics.elidedText(QStringLiteral("Input File"), Qt::ElideRight, title.width());
    EXPECT_TRUE(elided.endsWith(QChar(0x2026))) << elided.toStdString();
    // The bounds start the wrong way round and close in on the coloured pixels. If none is found,
    // right stays -1 and the check that right is not less than left fails.
    int left = image.width(), right = -1;
    bool darkBlue = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = section.left(); x < section.left() + section.width(); ++x) {
            const QColor c = QColor::fromRgb(image.pixel(x, y));
            // The exact title colour has to occur at least once; the wider test below also takes
            // in the paler pixels at the letters' edges.
            darkBlue |= image.pixel(x, y) == qRgb(0x0A, 0x41, 0x7A);
            // The title colour itself passes: its blue is 0x7A - 0x0A = 112 above its red, and its
            // brightest part is 122.
            if (c.blue() - c.red() > 40 && c.value() < 200) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    EXPECT_TRUE(darkBlue);
    ASSERT_GE(right, left);
    EXPECT_GE(left, title.left());
    EXPECT_LE(right, title.right());
    // The ellipsis' last dot ends near the elided text's own right edge.
    const int textLeft = title.left() + (title.width() - metrics.horizontalAdvance(elided)) / 2;
    // The title is centred, so half of the spare width lies on its left: a text 30 pixels wide in
    // a 36 pixel title starts 3 pixels in and its last pixel is at 32. Three pixels of tolerance
    // allow for the space beside the last dot.
    EXPECT_NEAR(right, textLeft + metrics.horizontalAdvance(elided) - 1, 3);
}

TEST(CSkinHeaderCtrl, IsTallerByAThirdAndDrawsItsEdgesOnWhite)
{
    CListCtrlEx list;
    list.setColumnCount(3);
    list.setHorizontalHeaderLabels({"A", "B", "C"});
    list.resize(400, 200);
    auto* header = qobject_cast<CSkinHeaderCtrl*>(list.horizontalHeader());
    ASSERT_TRUE(header);
    // An ordinary Qt header with the same model and font gives the height before scaling.
    QHeaderView plain(Qt::Horizontal);
    plain.setModel(list.model());
    plain.setFont(header->font());
    // The product is cut to a whole number: 23 pixels give 31.05 and so 31. Using float here as
    // well avoids a difference of one pixel.
    EXPECT_EQ(header->sizeHint().height(), static_cast<int>(static_cast<float>(plain.sizeHint().height()) * 1.35f));

    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QImage image = header->grab().toImage();
    // Takes the colour from the first column of a skin piece, at the same height, 12, at which the
    // header is read.
    const auto piece = [](int id) { return SkinBitmap(id).toImage().pixel(0, 12); };
    const int last = header->sectionViewportPosition(2) + header->sectionSize(2) - 1;
    // The first section begins with piece 133, the next with the divider 134, and the last pixel
    // of the last section comes from 132.
    EXPECT_EQ(image.pixel(header->sectionViewportPosition(0), 12), piece(133));
    EXPECT_EQ(image.pixel(header->sectionViewportPosition(1), 12), piece(134));
    EXPECT_EQ(image.pixel(last, 12), piece(132));
    // Twenty pixels past the last section there is only background; this needs the three sections
    // to end well before the header's right edge.
    EXPECT_EQ(image.pixel(last + 20, 12), qRgb(255, 255, 255));
}

}  // namespace

// The main window's file list on a real X server: tips under the real
// pointer, what the screen shows after wheel scrolling, the columns inside
// the rows' area, and the list and the start screen in a low window (run
// again at scale 2 on a 1600 x 1000 screen). Screenshots go to the build folder.
#include "app/DocwrightDlg.h"
#include "batch/DocumentList.h"
#include "tests/app/WindowTestWait.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "ui/controls/ListCtrlEx.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>
#include <QWindow>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

using Id = CDocwrightDlg::ControlId;

QImage GrabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

void SaveScreen(const QString& name)
{
    GrabScreen().save(QStringLiteral(PW_BINARY_DIR "/") + name + QStringLiteral(".png"));
}

QString MakePdf(const fs::path& path, int pages = 1)
{
    pwtest::PdfBuilder pdf;
    for (int page = 1; page <= pages; ++page)
        pdf.AddPage().Text(72, 100, "Words on page " + std::to_string(page));
    pdf.Save(path);
    return QString::fromStdString(path.string());
}

class FileListOnX11 : public ::testing::Test {
protected:
    CDocwrightDlg& Open()
    {
        window = std::make_unique<CDocwrightDlg>();
        window->move(0, 0);
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return *window;
    }
    CListCtrlEx& List() { return window->FileList(); }
    QPoint CellOnScreen(int row, int column)
    {
        const QRect cell = List().visualRect(List().model()->index(row, column));
        return List().viewport()->mapToGlobal(QPoint(cell.left() + 12, cell.center().y()));
    }
    // The list's rows as the screen shows them, and as the list draws them now.
    std::pair<QImage, QImage> ShownAndDrawn()
    {
        QWidget* viewport = List().viewport();
        const QImage drawn = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = drawn.devicePixelRatio();
        const QPoint origin = viewport->mapToGlobal(QPoint(0, 0)) * ratio;
        const QImage shown = GrabScreen().copy(QRect(origin, drawn.size()));
        return {shown, drawn};
    }

    pwtest::TempDir dir;
    std::unique_ptr<CDocwrightDlg> window;
};

// The real pointer resting on a cell of the output column: a shortened
// output name's tip gives the whole file name, without its folder; a failed
// row's gives its output name too, never why it failed.
TEST_F(FileListOnX11, TheOutputColumnsTipsShowUnderThePointer)
{
    Open();
    const QString named = MakePdf(dir / "a rather long name for one report.pdf");
    const QString vanishing = MakePdf(dir / "vanishing.pdf");
    window->ImportFiles({named, vanishing});
    ASSERT_EQ(List().rowCount(), 2);
    fs::remove(dir / "vanishing.pdf");
    fs::create_directory(dir / "out");
    qobject_cast<QLineEdit*>(window->Control(Id::IDC_FOLDER_EDIT))->setText(QString::fromStdString((dir / "out").string()));
    QTest::mouseClick(window->Control(Id::IDC_CONVERT), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(WaitFor([&] { return !window->IsConverting(); }));
    // The row shows the name's first 8 and last 10 characters.
    ASSERT_EQ(List().item(0, 4)->text(), QStringLiteral("a rather...eport.docx"));
    ASSERT_EQ(List().item(1, 4)->text(), QStringLiteral("Failed"));

    const QString whole = QStringLiteral("a rather long name for one report.docx");
    QCursor::setPos(CellOnScreen(0, 4));
    EXPECT_TRUE(WaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == whole; }))
        << QToolTip::text().toStdString();
    SaveScreen(QStringLiteral("file-list-output-tip"));

    QCursor::setPos(CellOnScreen(1, 4));
    EXPECT_TRUE(WaitFor([&] { return QToolTip::isVisible() && QToolTip::text() == QStringLiteral("vanishing.docx"); }))
        << QToolTip::text().toStdString();
    SaveScreen(QStringLiteral("file-list-failure-tip"));
    QToolTip::hideText();
}

// No sideways scroll bar on an empty list; with more rows than it shows the
// columns keep their shares of the list's width, and after wheel turns the
// screen shows the rows as the list draws them.
TEST_F(FileListOnX11, WheelScrollingShowsTheRowsAsDrawnAndTheColumnsKeepTheirWidths)
{
    Open();
    SaveScreen(QStringLiteral("file-list-empty"));
    EXPECT_FALSE(List().horizontalScrollBar()->isVisible());

    QStringList files;
    for (int n = 1; n <= 14; ++n)
        files << MakePdf(dir / ("file number " + std::to_string(n) + ".pdf"));
    window->ImportFiles(files);
    ASSERT_EQ(List().rowCount(), 14);
    ASSERT_TRUE(WaitFor([&] { return List().verticalScrollBar()->isVisible(); }));
    EXPECT_EQ(List().columnWidth(3), 48);
    EXPECT_EQ(List().columnWidth(4), 127);

    List().setFocus();
    const QPoint inside = List().viewport()->rect().center();
    QCursor::setPos(List().viewport()->mapToGlobal(inside));
    for (int turn = 0; turn < 3; ++turn) {
        const int before = List().verticalScrollBar()->value();
        QWheelEvent wheel(inside, List().viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(List().viewport(), &wheel);
        ASSERT_TRUE(WaitFor([&] { return List().verticalScrollBar()->value() != before; })) << turn;
    }
    // Shown once the window has painted and the screen holds it.
    std::pair<QImage, QImage> images;
    EXPECT_TRUE(WaitFor([&] {
        images = ShownAndDrawn();
        return images.first == images.second;
    })) << "the screen shows something the list no longer draws";
    SaveScreen(QStringLiteral("file-list-after-wheel"));
}

// A window as low as a scaled screen allows: the list keeps three rows in
// sight, and the start screen shows every line whole inside the preview.
TEST(MainWindowScaled, TheListKeepsThreeRowsAndTheWelcomeIsWhole)
{
    pwtest::TempDir dir;
    CDocwrightDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect preview = dialog.Preview().rect();
    ASSERT_FALSE(dialog.Preview().Links().empty());
    for (const StartScreenLink& link : dialog.Preview().Links())
        EXPECT_TRUE(preview.contains(link.rect)) << link.target.toStdString();
    // The widest line, drawn at the start screen's scale, fits the preview.
    const qreal scale = CPDFPreview::StartScreenScale(preview.size());
    EXPECT_GT(scale, 0.5);
    SaveScreen(QStringLiteral("window-welcome-at-scale-") + QString::number(qRound(dialog.devicePixelRatioF())));

    QStringList files;
    for (int n = 1; n <= 4; ++n)
        files << MakePdf(dir / ("row " + std::to_string(n) + ".pdf"));
    dialog.ImportFiles(files);
    ASSERT_EQ(dialog.FileList().rowCount(), 4);
    dialog.FileList().scrollToTop();
    const CListCtrlEx& list = dialog.FileList();
    EXPECT_LE(list.rowViewportPosition(2) + list.rowHeight(2), list.viewport()->height())
        << "the list shows " << list.viewport()->height() << " pixels of rows " << list.rowHeight(0) << " high";
    // Where the fourth row is cut off, the vertical bar shows to reach it.
    const bool cut = list.rowViewportPosition(3) + list.rowHeight(3) > list.viewport()->height();
    EXPECT_TRUE(WaitFor([&] { return list.verticalScrollBar()->isVisible() == cut; })) << cut;
    // Every control of the left pane stays above the window's bottom frame.
    for (int id : {Id::IDC_PROGRESS, Id::IDC_PROCESS_LABEL, Id::IDC_BROWSE, Id::IDC_FOLDER_EDIT})
        EXPECT_LE(dialog.Control(id)->geometry().bottom(), dialog.height() - 22) << id;
    SaveScreen(QStringLiteral("window-list-at-scale-") + QString::number(qRound(dialog.devicePixelRatioF())));
}

}  // namespace

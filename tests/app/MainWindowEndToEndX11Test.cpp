// The whole program on a screen: the real window and the real worker. Two
// PDFs are dropped on the list, an image area is marked on the first, and
// both are converted to DOCX; the outputs are read back with unzip (and the
// office suite where it is installed), and a screenshot of the finished
// window is kept in the build folder for a person to look at.
#include "app/DocwrightDlg.h"
#include "tests/app/MainWindowPreviewSupport.h"
#include "tests/app/WindowTestWait.h"
#include "batch/DocumentList.h"
#include "tests/support/OfficeSuite.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "ui/controls/ListCtrlEx.h"

#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// Runs a program; its standard output, or nothing when it failed.
std::optional<QString> RunProgram(const QString& program, const QStringList& arguments, int milliseconds = 60000)
{
    QProcess process;
    process.start(program, arguments);
    // A program that cannot be started also ends up here, because waitForFinished then returns
    // false. The exit status is looked at before the exit code, which means nothing after a crash.
    if (!process.waitForFinished(milliseconds) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The main document part of the DOCX as one line of plain words, or an empty string when unzip
// fails, which InOrder then rejects for any non-empty word list. Every tag becomes a space, so
// text from neighbouring runs does not stick together. The price is that a word split over two
// runs comes out in two pieces and is not found. The newlines put in for paragraph ends are folded
// into single spaces by simplified().
QString DocumentText(const fs::path& docx)
{
    const auto xml = RunProgram("unzip", {"-p", QString::fromStdString(docx.string()), "word/document.xml"});
    if (!xml)
        return {};
    QString text = *xml;
    text.replace(QRegularExpression("</w:p>"), "\n");
    text.replace(QRegularExpression("<[^>]*>"), " ");
    return text.simplified();
}

// Counts the archive's entries below word/media/. The final dot in the pattern asks for at least
// one more character, so an entry for the folder itself is not counted. The result is -1 when the
// archive cannot be listed, which keeps that case apart from a document with no pictures.
int PictureCount(const fs::path& docx)
{
    const auto listing = RunProgram("unzip", {"-Z1", QString::fromStdString(docx.string())});
    return listing ? static_cast<int>(listing->split('\n').filter(QRegularExpression("^word/media/.")).size()) : -1;
}

// The words, each found after the one before.
bool InOrder(const QString& text, const QStringList& words)
{
    qsizetype from = 0;
    for (const QString& word : words) {
        from = text.indexOf(word, from);
        if (from < 0)
            return false;
        // The search goes on behind the word just found, so a word listed twice must also occur
        // twice. In "Harbour lanterns glowed", "Harbour" is found at 0, the next search starts at
        // 7 and finds "lanterns" at 8.
        from += word.size();
    }
    return true;
}

// Both lists follow the reading order of the pages MakeFixtures writes, the first across its two
// pages, the second row by row through the table. They serve for the DOCX and again for the office
// suite's text, so a change to the fixtures' words must be made here too.
const QStringList kFirstWords = {"Harbour", "lanterns", "glowed", "Morning", "tide", "returned"};
const QStringList kTableWords = {"Fruit", "Price", "Apple", "Pear"};

void MakeFixtures(const fs::path& first, const fs::path& second)
{
    pwtest::PdfBuilder text;
    text.AddPage().Text(72, 100, "Harbour lanterns glowed");
    text.AddPage().Text(72, 100, "Morning tide returned");
    text.Save(first);

    pwtest::PdfBuilder table;
    pwtest::PdfPage& page = table.AddPage();
    page.Text(72, 80, "Stock list");
    // The grid starts at (72, 100) and its cells are 120 by 24, so it spans x 72 to 312 and y 100
    // to 172. The cell of row 2, column 1 has its corner at (192, 148) and its text "5" at (198,
    // 164).
    const double left = 72, top = 100, width = 120, height = 24;
    const char* cells[3][2] = {{"Fruit", "Price"}, {"Apple", "3"}, {"Pear", "5"}};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 2; ++column) {
            page.StrokeRect(left + column * width, top + row * height, width, height);
            page.Text(left + column * width + 6, top + row * height + 16, cells[row][column]);
        }
    }
    table.AddPage().Text(72, 100, "Second page");
    table.Save(second);
}

TEST(MainWindowEndToEndOnX11, TwoDroppedFilesBecomeDocxWithTheMarkedPicture)
{
    pwtest::TempDir dir;
    const fs::path first = dir / "harbour.pdf";
    const fs::path second = dir / "stock.pdf";
    MakeFixtures(first, second);
    const fs::path out = dir / "out";
    fs::create_directory(out);

    CDocwrightDlg window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);

    // The two events only point to this data, so it has to outlive both of them.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(first.string())),
                  QUrl::fromLocalFile(QString::fromStdString(second.string()))});
    QWidget* viewport = window.FileList().viewport();
    QDragEnterEvent enter(viewport->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns after the event has been handled, so the row count can be checked right
    // after the drop without waiting.
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(viewport->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    ASSERT_EQ(window.FileList().rowCount(), 2);

    auto* combo = qobject_cast<QComboBox*>(window.Control(CDocwrightDlg::IDC_FORMAT));
    ASSERT_NE(combo, nullptr);
    const int docx = combo->findText("Word Document (.docx)");
    ASSERT_GE(docx, 0);
    combo->setCurrentIndex(docx);
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the
    // test sends the signal itself.
    emit combo->activated(docx);

    auto* folder = qobject_cast<QLineEdit*>(window.Control(CDocwrightDlg::IDC_FOLDER_EDIT));
    folder->clear();
    QTest::keyClicks(folder, QString::fromStdString(out.string()));

    // The image area on page 1 of the first file, drawn with the tool on the
    // preview: from page point (60, 300) to (300, 340), beside the words,
    // which stay text.
    window.FileList().selectRow(0);
    emit window.FileList().FileRowSelected(0, CListCtrlEx::kReasonKeyboard);
    QTest::mouseClick(window.Control(CDocwrightDlg::IDC_DRAW_IMAGE), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The corners are converted from page points to view positions at the moment of the drag, so
    // the marked area does not depend on the preview's zoom or scroll position.
    previewtest::Drag(&window.Preview(), window.AreaServices().PageToView(QPointF(60, 300), 1),
                      window.AreaServices().PageToView(QPointF(300, 340), 1));
    CDocumentItem* shown = window.AreaServices().Document();
    ASSERT_NE(shown, nullptr);
    // Pages count from 1 in PageToView but from 0 in pageAreas, so index 0 is the page drawn on.
    ASSERT_EQ(shown->pageAreas[0].size(), 1u);
    EXPECT_EQ(shown->pageAreas[0][0]->areaKind, AREA_IMAGE);

    QTest::mouseClick(window.Control(CDocwrightDlg::IDC_CONVERT), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // The conversion must already be running when the click returns. Otherwise the wait below
    // could end at once, before anything had been converted.
    ASSERT_TRUE(window.IsConverting());
    auto cell = [&](int row) { return window.FileList().item(row, 4)->text(); };
    ASSERT_TRUE(WaitFor([&] { return !window.IsConverting(); }, 120000));
    EXPECT_EQ(cell(0), "harbour.docx");
    EXPECT_EQ(cell(1), "stock.docx");

    const fs::path firstDocx = out / "harbour.docx";
    const fs::path secondDocx = out / "stock.docx";
    // "unzip -tq" checks the stored checksum of each entry and exits with an error for a damaged
    // archive, which RunProgram turns into no result.
    for (const fs::path& path : {firstDocx, secondDocx})
        EXPECT_TRUE(RunProgram("unzip", {"-tq", QString::fromStdString(path.string())}).has_value()) << path;
    EXPECT_TRUE(InOrder(DocumentText(firstDocx), kFirstWords)) << DocumentText(firstDocx).toStdString();
    EXPECT_TRUE(InOrder(DocumentText(secondDocx), kTableWords)) << DocumentText(secondDocx).toStdString();

    // The same file through the command-line tool, without the area.
    const fs::path plain = dir / "plain";
    // The tool's output is also called harbour.docx, so it gets a folder of its own and leaves the
    // window's output alone.
    fs::create_directory(plain);
    ASSERT_TRUE(RunProgram(QStringLiteral(PW_BINARY_DIR "/tools/convert"),
                    {"--format", "docx", "--out", QString::fromStdString(plain.string()),
                     QString::fromStdString(first.string())},
                    120000)
                    .has_value());
    // The count is compared with the plain conversion, not with a fixed number, so pictures the
    // converter writes anyway do not matter: the marked area must add exactly one.
    EXPECT_EQ(PictureCount(firstDocx), PictureCount(plain / "harbour.docx") + 1);

    // Saved ahead of the office suite's part, so the picture is kept even where the test is
    // skipped below.
    window.grab().save(QStringLiteral(PW_BINARY_DIR "/main-window-end-to-end.png"));

    if (QStandardPaths::findExecutable("soffice").isEmpty()) {
        GTEST_SKIP() << "LibreOffice is not installed: the office suite's reading is not checked";
    }
    // The suite reads the DOCX files on its own, which shows that a program other than the
    // converter can open them and finds the words in the same order.
    const pwtest::OfficeSuiteRun converted =
        pwtest::RunOfficeSuite({firstDocx, secondDocx}, "txt:Text", dir / "text", dir / "office");
    ASSERT_TRUE(converted.ok) << converted.log;
    for (const auto& [name, words] : {std::pair{"harbour.txt", kFirstWords}, std::pair{"stock.txt", kTableWords}}) {
        QFile file(QString::fromStdString((dir / "text" / name).string()));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_TRUE(InOrder(QString::fromUtf8(file.readAll()), words)) << name;
    }
}

}  // namespace

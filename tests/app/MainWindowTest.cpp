// The main window on the offscreen platform: start-up, layout, import, rows,
// conversion from the window, format, options, range and folder. Each test
// has its own HOME and configuration folder; boxes are answered by the test.
#include "app/DocwrightDlg.h"
#include "tests/app/ModalAnswerer.h"
#include "tests/app/WindowTestWait.h"
#include "batch/ConversionBatch.h"
#include "batch/ConversionWorker.h"
#include "batch/DocumentList.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/controls/BmpProgCtrl.h"
#include "ui/controls/ButtonST.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/RegistrySettings.h"
#include "ui/dialogs/ConvertFinishedDlg.h"
#include "ui/dialogs/DlgShowFAQ.h"
#include "ui/dialogs/EncryptTipDlg.h"
#include "ui/dialogs/InputPasswordDlg.h"
#include "ui/dialogs/OCROptionDlg.h"
#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"
#include "ui/skin/SkinMetrics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QHeaderView>
#include <QHelpEvent>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

using Id = CDocwrightDlg::ControlId;

// Catches the files and folders the window opens.
class FileCatcher : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name through the meta-object system, so the string must match
    // the slot "Open" exactly, and the class needs Q_OBJECT and the moc include at the end. From
    // here on a file URL passed to QDesktopServices::openUrl lands in this object and no desktop
    // program starts.
    FileCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // The redirect ends with the object; a catcher therefore has to live as long as the openings
    // its test wants to see.
    ~FileCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QStringList opened;
public slots:
    // Keeps the plain local path, so a test can compare it with the path it built itself.
    void Open(const QUrl& url) { opened << url.toLocalFile(); }
};

// Writes a PDF whose page n carries the words "Words on page n", counted from 1. A test that
// exports text can then tell from the output which pages went through.
void MakeTextPdf(const fs::path& path, int pages, const pwtest::SaveOptions& options = {})
{
    pwtest::PdfBuilder pdf;
    for (int page = 1; page <= pages; ++page)
        pdf.AddPage().Text(72, 100, "Words on page " + std::to_string(page));
    pdf.Save(path, options);
}

// A valid file of exactly `size` bytes: a comment before the final
// "startxref" moves no object.
void GrowTo(const fs::path& path, std::uintmax_t size)
{
    // The whole file is in memory before the same path is opened again with trunc below; streaming
    // from one to the other would read an emptied file.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Searches from the end, because a file may hold the word more than once and the last one
    // belongs to the trailer that readers start from.
    const size_t at = bytes.rfind("startxref");
    ASSERT_NE(at, std::string::npos);
    // Keeps the unsigned subtraction below from wrapping around: a target at least four bytes
    // larger than the file leaves a pad of two or more.
    ASSERT_LT(bytes.size() + 3, size);
    // The two bytes taken off are the "%" and the line feed around the padding. A file of 600
    // bytes grown to 2047 gets 2047 - 600 - 2 = 1445 letters, and 600 + 1 + 1445 + 1 is 2047
    // again.
    const size_t pad = size - bytes.size() - 2;
    bytes.insert(at, "%" + std::string(pad, 'x') + "\n");
    // The unnamed stream is closed at the end of this statement, so the bytes are on disk before
    // the caller imports the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives each test a temporary folder with its own HOME on top of the private settings of the base
// class. The window is not made in SetUp but by Open, so a test can store settings or write files
// that the start-up is to find. The helpers reach controls by their number and work on the window
// made last; they must not be called before Open, apart from those that merely write files.
class MainWindowTest : public PrivateSettings {
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so the private settings surround
        // everything the window does.
        PrivateSettings::SetUp();
        const char* home = std::getenv("HOME");
        // Copied into a string, because the pointer from getenv may no longer be valid after the
        // setenv that follows.
        oldHome = home ? home : "";
        setenv("HOME", (dir / "home").c_str(), 1);
        fs::create_directories(dir / "home");
    }
    void TearDown() override
    {
        // The window goes before HOME and the settings are put back; whatever it still does while
        // being destroyed then touches the test's own folders and not the user's.
        window.reset();
        setenv("HOME", oldHome.c_str(), 1);
        PrivateSettings::TearDown();
    }

    CDocwrightDlg& Open()
    {
        // The new window is built before the assignment destroys an old one. A test that opens
        // twice therefore resets the pointer first, or two windows would exist for a moment.
        window = std::make_unique<CDocwrightDlg>();
        window->show();
        // Focus moves only within the active window.
        QApplication::setActiveWindow(window.get());
        // An EXPECT, since an ASSERT returns without a value and cannot stand in a function that
        // returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }
    template <class T = QWidget>
    T* Get(int id)
    {
        // Controls carry their number as object name, so 1128 is found as "1128". The result is
        // null when no child has both this name and the type T, and the callers use it unchecked:
        // a wrong type crashes the test instead of failing an expectation.
        return window->findChild<T*>(QString::number(id));
    }
    CListCtrlEx& List() { return window->FileList(); }
    QString Cell(int row, int column)
    {
        // A cell without an item reads as an empty string, which keeps a check on a missing row
        // from crashing; it then fails with a readable difference.
        QTableWidgetItem* item = List().item(row, column);
        return item ? item->text() : QString();
    }
    void Click(int id) { QTest::mouseClick(Get(id), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); }
    // A click on the file name of a row, as the user selects a document.
    void ClickRow(int row)
    {
        // Column 1 holds the file name. The rectangle is in the viewport's coordinates, and an
        // item view takes its mouse events there, so the click goes to the viewport and not to the
        // list itself.
        const QRect cell = List().visualRect(List().model()->index(row, 1));
        QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    }
    bool Enabled(int id) { return Get(id)->isEnabled(); }
    // Asks whether the control itself was hidden. isVisible would also depend on every parent
    // being on screen, which is not what these tests want to know.
    bool Shown(int id) { return !Get(id)->isHidden(); }
    // Imports and answers whatever box the import brings with `answer`.
    int Import(const QStringList& paths, std::function<void(QWidget&)> answer = {})
    {
        // Has to exist before the import, because a modal box runs its own event loop and
        // ImportFiles does not return until it is closed. Without a given answer any box fails the
        // test and is named by its class.
        ModalAnswerer answerer(answer ? answer : [](QWidget& widget) { FAIL() << "unexpected " << widget.metaObject()->className(); });
        window->ImportFiles(paths);
        // The number of boxes answered, so that a caller can check that exactly one came, or none.
        return answerer.answered;
    }
    QString Fixture(const std::string& name, int pages = 2)
    {
        // The name is also the identity of the file: a second call with the same name writes over
        // the first file.
        const fs::path path = dir / name;
        MakeTextPdf(path, pages);
        return QString::fromStdString(path.string());
    }
    // A one-page file locked with a user and an owner password.
    QString LockedFixture()
    {
        const fs::path locked = dir / "locked.pdf";
        // The user password comes first, "secret", then the owner password; tests that unlock the
        // file type the first.
        MakeTextPdf(locked, 1, pwtest::SaveOptions{"secret", "owner"});
        return QString::fromStdString(locked.string());
    }
    // Drops `paths` on the list as a file manager does; true when the drop
    // was accepted.
    bool Drop(const QStringList& paths)
    {
        // Lives on the stack, which is enough because sendEvent delivers both events before it
        // returns.
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        QWidget* viewport = List().viewport();
        const QPoint at = viewport->rect().center();
        // A drop is preceded by the drag entering the widget, where the receiver decides whether
        // it wants the data, so both events are sent in this order. They go to the viewport, where
        // a scroll area receives its drops.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        return drop.isAccepted();
    }
    bool Drop(const QString& path) { return Drop(QStringList{path}); }
    // Sets the text as a program does, without key presses, and does not create the folder. A test
    // for a missing folder relies on that; the others create theirs first.
    void SetFolder(const fs::path& folder) { Get<QLineEdit>(Id::IDC_FOLDER_EDIT)->setText(QString::fromStdString(folder.string())); }

    // Declared before the window and so destroyed after it: the files outlive a window that may
    // still use them.
    pwtest::TempDir dir;
    std::string oldHome;
    std::unique_ptr<CDocwrightDlg> window;
};

TEST_F(MainWindowTest, FirstStartMakesTheOutputFolderAndAStoredOneIsShownUnchanged)
{
    // Below the HOME that SetUp has pointed into the temporary folder; not even "Documents" exists
    // there yet, so the whole chain has to be made.
    const fs::path made = dir / "home" / "Documents" / "Orvane Pagewright";
    Open();
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_EQ(Get<QLineEdit>(Id::IDC_FOLDER_EDIT)->text().toStdString(), made.string());
    // The chosen folder is stored as well as shown, so the next start finds it.
    EXPECT_EQ(ReadRegistrySetting(L"OutputDir", false), made.wstring());
    EXPECT_EQ(window->windowTitle(), "Pagewright");
    window.reset();

    const std::wstring gone = (dir / "gone" / "folder").wstring();
    // The setting changes between the lives of the two windows, because it is the start-up that
    // reads it. The length is counted in characters without the terminating null.
    WriteRegistrySetting(false, L"OutputDir", gone.c_str(), static_cast<int>(gone.size()));
    Open();
    EXPECT_EQ(Get<QLineEdit>(Id::IDC_FOLDER_EDIT)->text().toStdWString(), gone);
    // Looks at the parent "gone" and not at the full path, which shows that no level of the stored
    // folder was made.
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST_F(MainWindowTest, ControlsSitAtTheirPlacesAndFollowAWiderWindow)
{
    Open();
    // The expected numbers below hold for this size alone, so it is checked first; a different
    // start-up size would explain all later failures at once.
    EXPECT_EQ(window->size(), QSize(1026, 613));
    struct Place {
        int id;
        QPoint at;
    };
    const Place places[] = {
        {Id::IDC_HELP, {941, 6}},        {Id::IDC_MIN, {961, 6}},        {Id::IDC_MAX, {981, 6}},
        {Id::IDC_CLOSE, {1001, 6}},      {Id::IDC_PREV, {606, 48}},      {Id::IDC_NEXT, {642, 48}},
        {Id::IDC_PAGE_EDIT, {720, 52}},  {Id::IDC_PAGE_COUNT, {796, 54}}, {Id::IDC_ZOOM_OUT, {826, 48}},
        {Id::IDC_ZOOM_IN, {857, 48}},    {Id::IDC_AREA_HELP, {986, 95}}, {Id::IDC_FILE_LIST, {7, 95}},
        {Id::IDC_PREVIEW, {468, 127}},
    };
    for (const Place& place : places)
        EXPECT_EQ(Get(place.id)->pos(), place.at) << place.id;
    const int tools[] = {1128, 1043, 1133, 1132, 1144, 1145, 1146, 1147, 1148, 1113, 1114};
    // The eleven tools stand in one row at a step of 40 pixels, each 28 wide, which leaves gaps of
    // 12. The last one, i = 10, starts at 476 + 400 = 876 and ends well before the help button at
    // 986.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(Get(tools[i])->geometry(), QRect(476 + 40 * i, 95, 28, 32)) << tools[i];
    EXPECT_EQ(Get(Id::IDC_PREVIEW)->size(), QSize(552, 464));
    EXPECT_EQ(Get(Id::IDC_FILE_LIST)->size(), QSize(456, 194));
    EXPECT_EQ(Get(Id::IDC_PAGE_EDIT)->size(), QSize(50, 22));
    EXPECT_EQ(Get(Id::IDC_PAGE_COUNT)->size(), QSize(60, 20));
    // 11.8, 33, 13.5, 10.5756 and 28 % of the list's 456 pixels, cut to
    // whole pixels; the last column is not stretched.
    const int widths[] = {53, 150, 61, 48, 127};
    // Worked out: 0.118 * 456 = 53.8 gives 53, 0.33 * 456 = 150.48 gives 150, 61.56 gives 61, 48.2
    // gives 48 and 127.68 gives 127. Rounding instead of cutting would make the first, third and
    // last column one pixel wider. The sum is 439, so 17 pixels stay free on the right.
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(List().columnWidth(column), widths[column]) << column;
    EXPECT_FALSE(List().horizontalHeader()->stretchLastSection());

    // The extra 100 pixels are shared out by three rules: the page controls are centred and move
    // by half, 606 to 656; the controls at the right edge move by all of it, 1001 to 1101; and the
    // preview keeps its left edge and grows from 552 to 652.
    window->resize(1126, 613);
    EXPECT_EQ(Get(Id::IDC_PREV)->pos(), QPoint(656, 48));
    EXPECT_EQ(Get(Id::IDC_PAGE_EDIT)->pos(), QPoint(770, 52)) << "the same place rule after a resize";
    EXPECT_EQ(Get(Id::IDC_PAGE_COUNT)->pos(), QPoint(846, 54));
    EXPECT_EQ(Get(Id::IDC_CLOSE)->pos(), QPoint(1101, 6));
    EXPECT_EQ(Get(Id::IDC_AREA_HELP)->pos(), QPoint(1086, 95));
    EXPECT_EQ(Get(Id::IDC_PREVIEW)->width(), 652);
}

// A scaled screen can leave less room than the start-up size (800 x 500 at
// scale two on 1600 x 1000): every control stays inside the window, none of
// the area tools covers another, and back at full size all is as before.
TEST_F(MainWindowTest, ASmallWindowKeepsEveryControlInsideAndFullSizeRestoresTheLayout)
{
    Open();
    // Takes the place of each direct child whose object name is a number, keyed by that number.
    // Two snapshots can then be compared as a whole, and a child without a number, whose name does
    // not convert, is left out.
    auto controls = [this] {
        std::map<int, QRect> placed;
        for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            bool isId = false;
            const int id = child->objectName().toInt(&isId);
            // Hidden ones too: the progress shows while converting, the area
            // tools with a document.
            if (isId)
                placed[id] = child->geometry();
        }
        return placed;
    };
    const std::map<int, QRect> full = controls();
    // The minimum is lowered first, since Qt does not let a resize go below the minimum size and
    // the window would otherwise stay larger than the test assumes.
    window->setMinimumSize(800, 500);
    window->resize(800, 500);
    const std::map<int, QRect> small = controls();
    // An ASSERT, because the lookups with at() below throw if a control is absent from the small
    // layout.
    ASSERT_EQ(small.size(), full.size());
    for (const auto& [id, place] : small)
        EXPECT_TRUE(window->rect().contains(place)) << id;
    const int bottom[] = {Id::IDC_FOLDER_EDIT, Id::IDC_OPEN_FOLDER, Id::IDC_BROWSE, Id::IDC_PROGRESS,
                          Id::IDC_PROCESS_LABEL};
    // QRect::bottom is the last pixel row inside the rectangle, top + height - 1, so these
    // controls may reach row 486 and leave the rows below it free.
    for (int id : bottom)
        EXPECT_LE(small.at(id).bottom(), 500 - 14) << id << " lies above the bottom frame";
    // The list gives up height for the controls under it, but not without limit; the next check
    // makes sure that what it keeps does not run into the format group.
    EXPECT_GE(small.at(Id::IDC_FILE_LIST).height(), 60) << "the list keeps a few rows";
    EXPECT_LT(small.at(Id::IDC_FILE_LIST).bottom(), small.at(Id::IDC_GROUP_FORMAT).top());
    // The page turning tools, which the window keeps hidden, take no row of
    // their own: only the others must lie above the preview.
    const int tools[] = {1128, 1043, 1133, 1132, 1144, 1145, 1146, 1147, 1148, 1113, 1114, Id::IDC_AREA_HELP};
    for (int a : tools) {
        // Compares every tool with every other one, twice over, and skips the pair of a tool with
        // itself, which would always intersect.
        for (int b : tools)
            EXPECT_TRUE(a == b || !small.at(a).intersects(small.at(b))) << a << " and " << b;
        if (a != Id::IDC_ROTATE_LEFT && a != Id::IDC_ROTATE_RIGHT) {
            EXPECT_LE(small.at(a).bottom(), small.at(Id::IDC_PREVIEW).top()) << a << " lies above the preview";
        }
    }
    // The added 1 makes up for bottom() naming the last row inside: the preview begins on the very
    // next pixel row, which leaves no space for a second row of tools.
    EXPECT_EQ(small.at(Id::IDC_PREVIEW).top(), small.at(Id::IDC_AREA_HELP).bottom() + 1) << "one row of tools";

    window->resize(1026, 613);
    // Compares all places at once, including those of hidden controls. A layout that worked from
    // the current places instead of the window's size would drift here.
    EXPECT_EQ(controls(), full);
}

TEST_F(MainWindowTest, PageCountStaysAtItsPlaceInItsFontAndALockedDocumentShowsNoPageNumber)
{
    const fs::path many = dir / "many.pdf";
    {
        pwtest::PdfBuilder pdf;
        // Four digits, against one or two in other tests, to show that neither place nor font
        // follows the length of the text.
        for (int page = 0; page < 1234; ++page)
            pdf.AddPage();
        pdf.Save(many);
    }
    const fs::path locked = dir / "locked.pdf";
    {
        pwtest::PdfBuilder pdf;
        pdf.AddPage().Text(72, 100, "secret words");
        pdf.Save(locked, pwtest::SaveOptions{"secret", "owner"});
    }
    // Keeps the notice about locked files away. Import is called without an answer below, so any
    // box would fail the test.
    WriteRegistrySetting(false, L"ShowEncryptedTip", L"NO", 2);
    Open();
    Import({QString::fromStdString(many.string()), QString::fromStdString(locked.string())});
    ASSERT_EQ(List().rowCount(), 2);
    // Documents are counted from 1 and rows from 0: this is the file in row 0.
    window->ShowDocument(1);
    auto* count = Get<QLabel>(Id::IDC_PAGE_COUNT);
    ASSERT_EQ(count->text(), "1234");
    // Static 1038 at (a + 190, 54), a = (client width - 752) / 2 + 469, in
    // Arial 16 bold whatever the count's length; a wider window moves it by
    // half the difference.
    const auto place = [&] { return QPoint((window->width() - 752) / 2 + 469 + 190, 54); };
    // At the start-up width of 1026 this is (1026 - 752) / 2 + 469 + 190 = 137 + 659 = 796, the
    // same place the layout test expects. After the window grows by 100 it is 187 + 659 = 846.
    EXPECT_EQ(count->pos(), place());
    // The expected pixel size is taken from a font made by the same helper, so the test holds
    // whatever size in pixels it gives for 16.
    const QFont caption = MakeFont(QStringLiteral("Arial"), 16, true);
    EXPECT_EQ(count->font().family(), "Arial");
    EXPECT_EQ(count->font().pixelSize(), caption.pixelSize());
    EXPECT_TRUE(count->font().bold());
    window->resize(window->width() + 100, window->height());
    EXPECT_EQ(count->pos(), place());
    EXPECT_EQ(count->font().pixelSize(), caption.pixelSize());
    // Waited for, unlike the count above, because the page number may appear only after events
    // have been processed.
    EXPECT_TRUE(WaitFor([&] { return Get<QLineEdit>(Id::IDC_PAGE_EDIT)->text() == "1"; }));

    // The locked one has no pages to number.
    window->ShowDocument(2);
    EXPECT_EQ(Get<QLineEdit>(Id::IDC_PAGE_EDIT)->text(), "") << "no stale page number";
    EXPECT_EQ(count->text(), "");
    // Going back shows that the empty count belonged to the locked document and was not left
    // behind for the next one.
    window->ShowDocument(1);
    EXPECT_EQ(count->text(), "1234");
}

TEST_F(MainWindowTest, ApplyToAllTakesTheWindowColourOnlyWhileActive)
{
    Open();
    auto* box = Get<CButtonST>(Id::IDC_APPLY_ALL);
    // Only the active background is the window's colour; the inactive and
    // focus backgrounds stay the button face.
    EXPECT_EQ(box->GetColor(CButtonST::ColorActiveBackground), QColor(0xF4, 0xF4, 0xF4));
    EXPECT_EQ(box->GetColor(CButtonST::ColorInactiveBackground), SysColor(SystemColor::BtnFace));
    EXPECT_EQ(box->GetColor(CButtonST::ColorFocusBackground), SysColor(SystemColor::BtnFace));
    // A COLORREF keeps red in its lowest byte, so this literal means red 0x67, green 0x5C and blue
    // 0x5C, and not the order of the digits.
    EXPECT_EQ(box->GetColor(CButtonST::ColorActiveText), ColorFromColorRef(0x5C5C67));
    struct Case {
        bool checked;
        QColor background;
    };
    // The colour table alone does not show which entry is painted, so both states are drawn too:
    // checked uses the active background, unchecked the inactive one.
    for (const Case& c : {Case{true, QColor(0xF4, 0xF4, 0xF4)}, Case{false, SysColor(SystemColor::BtnFace)}}) {
        SCOPED_TRACE(c.checked);
        box->setChecked(c.checked);
        const QImage look = box->grab().toImage();
        // A pixel close to the upper right corner, away from the check mark and the caption, so
        // that it shows plain background.
        EXPECT_EQ(QColor(look.pixel(look.width() - 2, 1)), c.background);
    }
}

TEST_F(MainWindowTest, EscAndEnterGoToTheListAndCloseNothing)
{
    Open();
    // From an edit and from a focused button alike: the key presses nothing.
    for (int from : {Id::IDC_FOLDER_EDIT, Id::IDC_MAX}) {
        // Both Enter keys are tried because Qt tells the main key and the one of the number pad
        // apart.
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(from);
            Get(from)->setFocus(Qt::TabFocusReason);
            // Without the focus really on the control, the last check of the loop would pass for a
            // list that had the focus all along.
            ASSERT_TRUE(WaitFor([&] { return Get(from)->hasFocus(); }));
            QTest::keyClick(Get(from), key);
            EXPECT_TRUE(window->isVisible()) << key;
            // Has a meaning for the round that starts on the maximize button: a button that took
            // the key as a press would maximize the window.
            EXPECT_FALSE(window->isMaximized()) << key;
            EXPECT_TRUE(List().hasFocus()) << key;
        }
    }
}

TEST_F(MainWindowTest, ImportShowsSizesRefusesDamagedFilesAndSelectsTheFirstNewRow)
{
    Open();
    const QString small = Fixture("small.pdf");
    // One byte short of 2 KB: 2047 / 1024 = 1.999 must show as "1 KB", so sizes are cut and not
    // rounded up.
    GrowTo(small.toStdString(), 2047);
    const QString large = Fixture("large.pdf");
    // 1.5 * 1024 * 1024 bytes, the case shown in megabytes with one decimal.
    GrowTo(large.toStdString(), 1572864);
    const fs::path damaged = dir / "damaged.pdf";
    // Has the header of a PDF but no objects, so a check of the extension or of the first bytes
    // would let it pass.
    std::ofstream(damaged) << "%PDF-1.4\nnot a PDF body at all\n";
    const QString damagedPath = QString::fromStdString(damaged.string());

    BoxSeen box;
    // The damaged file stands between two good ones, which shows that the import goes on after it
    // and that the row numbers have no gap. One box is expected for the whole import.
    EXPECT_EQ(Import({small, damagedPath, large}, PressBox(box)), 1);
    ASSERT_EQ(List().rowCount(), 2);
    struct Row {
        QString name, size, pages, status;
    };
    const Row rows[] = {{"small.pdf", "1 KB", "2", "docx"}, {"large.pdf", "1.5 MB", "2", "docx"}};
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(Cell(row, 0), QString::number(row + 1));
        EXPECT_EQ(Cell(row, 1), rows[row].name);
        EXPECT_EQ(Cell(row, 2), rows[row].size);
        EXPECT_EQ(Cell(row, 3), rows[row].pages);
        EXPECT_EQ(Cell(row, 4), rows[row].status);
    }
    EXPECT_EQ(box.caption, "Error");
    // The path is listed in full and in quotation marks, since the file has no row where the user
    // could look it up.
    EXPECT_EQ(box.text, "Cannot import following files because they are not normal PDF files:\n    \"" + damagedPath + "\"");
    EXPECT_EQ(List().FirstSelectedRow(), 0);
    EXPECT_EQ(List().SelectedRowCount(), 1);
    EXPECT_EQ(window->Documents().Count(), 2);

    // The next import selects its own first row.
    Import({Fixture("third.pdf")});
    // The two earlier rows stay, so the new file is row 2 and its document has the index 3.
    EXPECT_EQ(List().FirstSelectedRow(), 2);
    EXPECT_EQ(window->Documents().FindByIndex(3)->index, 3);
}

// From the dialog the error box comes first, then the notice about locked
// files, and the first new row is selected last; from a drop the row is
// selected between the error box and the notice.
TEST_F(MainWindowTest, ImportShowsItsBoxesAndSelectsTheFirstRowInTheOrderOfItsSource)
{
    const fs::path locked = dir / "locked.pdf";
    {
        pwtest::PdfBuilder pdf;
        pdf.AddPage().Text(72, 100, "secret words");
        pdf.Save(locked, pwtest::SaveOptions{"secret", "owner"});
    }
    // Together with the plain and the locked file this brings out both boxes in a single import,
    // which is needed to see their order.
    const fs::path damaged = dir / "damaged.pdf";
    std::ofstream(damaged) << "%PDF-1.4\nnot a PDF body at all\n";
    Open();
    const QStringList files = {Fixture("plain.pdf"), QString::fromStdString(damaged.string()),
                               QString::fromStdString(locked.string())};
    struct Case {
        bool dropped;
        std::vector<std::string> seen;
    };
    const Case cases[] = {
        {false, {"error, no row selected", "notice, no row selected"}},
        {true, {"error, no row selected", "notice, row 0 selected"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dropped ? "drop" : "dialog");
        // Each case starts from an empty list; a row still selected from the previous case would
        // falsify the selection recorded at the first box.
        Click(Id::IDC_CLEAR);
        ASSERT_EQ(List().rowCount(), 0);
        std::vector<std::string> seen;
        // Notes the selection at the moment each box is up, before it is closed. The order of the
        // entries gives the order of the boxes, their text the moment of the selection.
        ModalAnswerer answerer([&](QWidget& widget) {
            const int row = List().FirstSelectedRow();
            const std::string selection = row < 0 ? "no row selected" : "row " + std::to_string(row) + " selected";
            if (auto* box = qobject_cast<QMessageBox*>(&widget)) {
                seen.push_back("error, " + selection);
                box->button(QMessageBox::Ok)->click();
            } else if (auto* notice = qobject_cast<CEncryptTipDlg*>(&widget)) {
                seen.push_back("notice, " + selection);
                notice->reject();
            } else {
                ADD_FAILURE() << widget.metaObject()->className();
            }
        });
        if (c.dropped) {
            Drop(files);
        } else {
            window->ImportFiles(files);
        }
        // The two sources differ only in what is seen on the way; the rows and the final selection
        // checked next are the same for both.
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(List().rowCount(), 2);
        EXPECT_EQ(List().FirstSelectedRow(), 0);
    }
}

TEST_F(MainWindowTest, AProtectedFileShowsTheLockAndItsPasswordOpensIt)
{
    const fs::path locked = dir / "locked.pdf";
    {
        pwtest::PdfBuilder pdf;
        // Three pages, so that the number shown after unlocking cannot be mistaken for a default
        // or for the number of files.
        for (int page = 0; page < 3; ++page)
            pdf.AddPage().Text(72, 100, "secret words");
        pdf.Save(locked, pwtest::SaveOptions{"secret", "owner"});
    }
    const QString path = QString::fromStdString(locked.string());
    // The notice comes unless "ShowEncryptedTip" holds something other than "YES".
    struct Case {
        const wchar_t* stored;
        int notices;
    };
    // The case with nothing stored must come first, because a value written by one case stays in
    // the settings for the following ones.
    for (const Case& c : {Case{nullptr, 1}, Case{L"YES", 1}, Case{L"NO", 0}}) {
        if (c.stored)
            WriteRegistrySetting(false, L"ShowEncryptedTip", c.stored, static_cast<int>(wcslen(c.stored)));
        // A new window for each case, so that the stored value is there before the window exists
        // and no row is left from the case before.
        Open();
        const int seen = Import({path}, [this](QWidget& widget) {
            ASSERT_NE(qobject_cast<CEncryptTipDlg*>(&widget), nullptr);
            // From the dialog the new row is selected after the notice.
            EXPECT_EQ(List().FirstSelectedRow(), -1);
            static_cast<QDialog&>(widget).reject();
        });
        EXPECT_EQ(seen, c.notices) << (c.stored ? "stored" : "absent");
        ASSERT_EQ(List().rowCount(), 1);
        // A locked file still gets its row, with the lock as its image and "Unknown" for the
        // pages, which cannot be counted before it is opened.
        EXPECT_EQ(List().GetItemImage(0), CListCtrlEx::kLockImage);
        EXPECT_EQ(Cell(0, 3), "Unknown");
        window.reset();
    }

    Open();
    // The setting still holds "NO" from the last case, so no notice is due; the handler would
    // simply dismiss one.
    Import({path}, [](QWidget& widget) { static_cast<QDialog&>(widget).reject(); });
    // Builds the handler for a given password. The inner lambda holds its own copy, as the
    // argument is gone by the time the box comes up.
    auto typePassword = [](const QString& password) {
        return [password](QWidget& widget) {
            ASSERT_NE(qobject_cast<CInputPasswordDlg*>(&widget), nullptr);
            widget.findChild<QLineEdit*>()->setText(password);
            static_cast<QDialog&>(widget).accept();
        };
    };
    {
        ModalAnswerer answerer(typePassword("wrong"));
        // Sends the signal the list uses to ask for a password, without the mouse or key action
        // that leads to it.
        emit List().FileRowSelected(0, CListCtrlEx::kReasonPassword);
        // The box may come after the emit has returned, hence the wait, and it counts as over once
        // no modal window is left, not merely when the answer was given.
        ASSERT_TRUE(WaitFor([&] { return answerer.answered == 1 && !QApplication::activeModalWidget(); }));
        // Lets pending events run, so that a late change of the row would show up before the
        // checks.
        QApplication::processEvents();
        EXPECT_EQ(List().GetItemImage(0), CListCtrlEx::kLockImage) << "a wrong password changes nothing";
        EXPECT_EQ(Cell(0, 3), "Unknown");
    }
    {
        ModalAnswerer answerer(typePassword("secret"));
        emit List().FileRowSelected(0, CListCtrlEx::kReasonPassword);
        // The image turning from the lock to 1 is the sign that the password was accepted; pages
        // and record are read only after that.
        ASSERT_TRUE(WaitFor([&] { return List().GetItemImage(0) == 1; }));
        EXPECT_EQ(Cell(0, 3), "3");
        EXPECT_EQ(window->Documents().FindByIndex(1)->pageCount, 3);
        EXPECT_EQ(answerer.answered, 1) << "no message after the right password";
    }
}

TEST_F(MainWindowTest, DropsTakePdfFilesInAnyLetterCaseOnly)
{
    Open();
    const QString upper = Fixture("scan.PDF");
    const fs::path text = dir / "notes.txt";
    std::ofstream(text) << "not a pdf";
    struct Case {
        QString path;
        int rows;
    };
    // The refused file comes first: the list is still empty, so 0 rows means it was not taken. The
    // PDF with the upper-case extension then makes the count 1.
    for (const Case& c : {Case{QString::fromStdString(text.string()), 0}, Case{upper, 1}}) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(c.path)});
        QWidget* viewport = List().viewport();
        const QPoint at = viewport->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        EXPECT_EQ(List().rowCount(), c.rows) << c.path.toStdString();
    }
    EXPECT_EQ(Cell(0, 1), "scan.PDF");
}

// A drop while a file converts adds its rows, and the batch converts them in
// their turn after the rows it had.
TEST_F(MainWindowTest, ADropDuringAConversionAddsItsRowsToTheBatch)
{
    Open();
    // Forty pages keep the worker busy long enough for the drop to arrive in the middle of the
    // file.
    Import({Fixture("long.pdf", 40)});
    const QString later = Fixture("later.PDF", 1);
    fs::create_directory(dir / "out");
    SetFolder(dir / "out");
    Click(Id::IDC_CONVERT);
    auto* bar = Get<CBmpProgCtrl>(Id::IDC_PROGRESS);
    // A position above 0 shows that the worker has started on the file; without this wait the drop
    // could come before any work was done.
    ASSERT_TRUE(WaitFor([&] { return bar->GetPos() > 0; }, 60000));
    // The batch ends on this thread only: it still runs during the drop.
    ASSERT_TRUE(window->IsConverting());
    EXPECT_TRUE(Drop(later));
    ASSERT_EQ(List().rowCount(), 2);
    // The row is there while the batch still runs, so the drop is handled at once and not put off
    // until the end.
    EXPECT_EQ(Cell(1, 1), "later.PDF");
    EXPECT_EQ(window->Documents().Count(), 2);
    ASSERT_TRUE(WaitFor([&] { return !window->IsConverting(); }, 120000));
    EXPECT_EQ(Cell(0, 4), "long.docx");
    // The output takes the stem and the new extension whatever the case of the old one:
    // "later.PDF" becomes "later.docx".
    EXPECT_EQ(Cell(1, 4), "later.docx");
    EXPECT_TRUE(fs::exists(dir / "out" / "long.docx"));
    EXPECT_TRUE(fs::exists(dir / "out" / "later.docx"));
}

// The add dialog opens with the pattern in its name field; a name the dialog
// takes ("scan.PDF") a drop takes too.
TEST_F(MainWindowTest, AddOpensWithThePatternAndADropTakesWhatItTakes)
{
    Open();
    QString field;
    QString filter;
    ModalAnswerer answerer([&](QWidget& widget) {
        auto* dialog = qobject_cast<QFileDialog*>(&widget);
        ASSERT_NE(dialog, nullptr) << widget.metaObject()->className();
        // "fileNameEdit" is the object name inside Qt's own file dialog. If it is not found the
        // text stays empty and the comparison with the pattern below fails.
        if (auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            field = edit->text();
        filter = dialog->selectedNameFilter();
        dialog->reject();
    });
    // The dialog is modal, so the click returns after the handler has rejected it; the captured
    // texts are then complete.
    Click(Id::IDC_ADD);
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_EQ(field, "*.pdf");
    EXPECT_EQ(filter, "PDF Files (*.pdf)");
    EXPECT_EQ(List().rowCount(), 0);
    EXPECT_TRUE(Drop(Fixture("scan.PDF")));
    EXPECT_EQ(List().rowCount(), 1);
}

TEST_F(MainWindowTest, RemovingTheLastRowResetsTheRangeAndAClickBesideTheRowsKeepsTheSelection)
{
    Open();
    Import({Fixture("a.pdf"), Fixture("b.pdf"), Fixture("c.pdf")});
    List().selectRow(2);
    // selectRow changes the selection as a program does; the signal sent by hand stands for the
    // user's choice and makes the window show this document.
    emit List().FileRowSelected(2, CListCtrlEx::kReasonKeyboard);
    QWidget* viewport = List().viewport();
    // Five pixels above the lower edge of the viewport, far below three rows, so the click meets
    // empty space.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(100, viewport->height() - 5));
    EXPECT_EQ(List().FirstSelectedRow(), 2);
    EXPECT_EQ(List().SelectedRowCount(), 1);

    // Gives the range edit a text that must disappear with its document.
    Get<QLineEdit>(Id::IDC_RANGE_EDIT)->setText("1");
    Click(Id::IDC_CLEAR);
    EXPECT_EQ(List().rowCount(), 0);
    EXPECT_EQ(window->Documents().Count(), 0);
    EXPECT_TRUE(Get<QLineEdit>(Id::IDC_RANGE_EDIT)->text().isEmpty());
    EXPECT_TRUE(Get(Id::IDC_VSCROLL)->isHidden());
    EXPECT_TRUE(Get(Id::IDC_HSCROLL)->isHidden());

    Import({Fixture("d.pdf"), Fixture("e.pdf")});
    // The second way to an empty list: removing all selected rows has to reset the same things as
    // Clear.
    List().selectAll();
    Click(Id::IDC_REMOVE);
    EXPECT_EQ(List().rowCount(), 0);
    EXPECT_EQ(window->Documents().Count(), 0);
    EXPECT_TRUE(Get<QLineEdit>(Id::IDC_RANGE_EDIT)->text().isEmpty());
    EXPECT_FALSE(Enabled(Id::IDC_CONVERT));
    EXPECT_TRUE(Enabled(Id::IDC_ADD));
}

TEST_F(MainWindowTest, RemoveRenumbersRowsAndDocuments)
{
    Open();
    Import({Fixture("a.pdf"), Fixture("b.pdf"), Fixture("c.pdf")});
    List().selectRow(1);
    Click(Id::IDC_REMOVE);
    ASSERT_EQ(List().rowCount(), 2);
    // The row after the removed one moves up and takes its number, and the record's index changes
    // with it. Row and index must stay one apart, since the window finds a document by its index.
    EXPECT_EQ(Cell(1, 0), "2");
    EXPECT_EQ(Cell(1, 1), "c.pdf");
    EXPECT_EQ(window->Documents().FindByIndex(2)->fileName, L"c.pdf");
    // After a removal the first row is selected, not the one that took the removed row's place.
    EXPECT_EQ(List().FirstSelectedRow(), 0);
}

TEST_F(MainWindowTest, LockedFilesWithoutPasswordsAreSkippedAndAloneCannotBeConverted)
{
    const QString path = LockedFixture();
    Open();
    auto dismiss = [](QWidget& widget) { static_cast<QDialog&>(widget).reject(); };
    // The same path twice gives two rows, so the import does not merge duplicates, and both are
    // locked.
    Import({path, path}, dismiss);
    EXPECT_TRUE(Enabled(Id::IDC_CONVERT)) << "imported alone, they may still be tried";
    fs::create_directory(dir / "out");
    SetFolder(dir / "out");
    Click(Id::IDC_CONVERT);
    // No events are processed between the click and this check: with nothing to convert the batch
    // is over before the click returns.
    EXPECT_FALSE(window->IsConverting()) << "every file skipped: the batch ends at once";
    EXPECT_EQ(Cell(0, 4), "Skipped");
    EXPECT_EQ(Cell(1, 4), "Skipped");

    // Added as row 2 and removed again, because it is the removal that works out anew whether
    // Convert makes sense. The state after an import, checked above, is different for the same two
    // rows.
    Import({Fixture("open.pdf", 1)});
    List().clearSelection();
    List().selectRow(2);
    Click(Id::IDC_REMOVE);
    EXPECT_FALSE(Enabled(Id::IDC_CONVERT)) << "only locked files without passwords are left";
}

// Each row is selected and shown in its turn, a skipped one too: a batch that
// ends on skipped rows ends with the last row selected.
TEST_F(MainWindowTest, ABatchEndingOnSkippedRowsSelectsEachInItsTurn)
{
    const QString lockedPath = LockedFixture();
    Open();
    auto dismiss = [](QWidget& widget) { static_cast<QDialog&>(widget).reject(); };
    // The file that can be converted comes first, so the two skips happen while the batch is
    // running and not at its start.
    Import({Fixture("open.pdf", 1), lockedPath, lockedPath}, dismiss);
    ASSERT_EQ(List().rowCount(), 3);
    fs::create_directory(dir / "out");
    SetFolder(dir / "out");
    std::vector<int> selected;
    QObject::connect(&List(), &QTableWidget::itemSelectionChanged, [&] {
        const int row = List().FirstSelectedRow();
        // Clearing a selection and setting it anew can signal more than once, so empty selections
        // and repeats are dropped. What remains is the order in which rows were shown.
        if (row >= 0 && (selected.empty() || selected.back() != row))
            selected.push_back(row);
    });
    Click(Id::IDC_CONVERT);
    ASSERT_TRUE(WaitFor([&] { return !window->IsConverting(); }, 60000));
    // Lets selection changes that are still queued arrive before the list of rows is compared.
    QApplication::processEvents();
    EXPECT_EQ(Cell(0, 4), "open.docx");
    EXPECT_EQ(Cell(1, 4), "Skipped");
    EXPECT_EQ(Cell(2, 4), "Skipped");
    EXPECT_EQ(selected, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(List().FirstSelectedRow(), 2);
    EXPECT_EQ(List().SelectedRowCount(), 1);
}

TEST_F(MainWindowTest, ConvertWithAMissingFolderSaysSoAndChangesNoRow)
{
    Open();
    Import({Fixture("a.pdf")});
    SetFolder(dir / "missing");
    BoxSeen box;
    ModalAnswerer answerer(PressBox(box));
    Click(Id::IDC_CONVERT);
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_EQ(box.caption, "ERROR");
    EXPECT_EQ(box.text, "Output folder does not exist, please select a valid output folder.");
    // The row still shows its format and not "Waiting...", so the folder is checked before any row
    // is touched.
    EXPECT_EQ(Cell(0, 4), "docx");
    EXPECT_FALSE(window->IsConverting());
}

TEST_F(MainWindowTest, ABatchShowsWaitingThenTheOutputsWithTheControlsOfConvertingMode)
{
    Open();
    Import({Fixture("first.pdf"), Fixture("second.pdf")});
    fs::create_directory(dir / "out");
    SetFolder(dir / "out" / "");  // a trailing separator names the same folder
    Click(Id::IDC_CONVERT);
    // True as soon as the click returns. The checks that follow run before this thread handles any
    // report of the worker, so they see the very first state of the batch.
    ASSERT_TRUE(window->IsConverting());
    // The file in progress waits like the others until it is done.
    EXPECT_EQ(Cell(0, 4), "Waiting...");
    EXPECT_EQ(Cell(1, 4), "Waiting...");
    EXPECT_FALSE(Shown(Id::IDC_CONVERT));
    EXPECT_TRUE(Shown(Id::IDC_CANCEL));
    EXPECT_TRUE(Enabled(Id::IDC_CANCEL));
    // All controls that change the documents, the folder or the options are locked while the
    // worker depends on them.
    for (int id : {Id::IDC_ADD, Id::IDC_REMOVE, Id::IDC_CLEAR, Id::IDC_BROWSE, Id::IDC_FORMAT, Id::IDC_OPTION,
                   Id::IDC_OCR_OPTION, Id::IDC_ALL_PAGES, Id::IDC_PAGE_RANGE, Id::IDC_RANGE_EDIT})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_TRUE(Shown(Id::IDC_PROGRESS));

    // The list's menu offers no removal while the worker reads the records.
    bool menuChecked = false;
    // Queued before the menu opens, because an open menu runs its own event loop and the code
    // after it would wait. The timer fires inside that loop, looks at the entries and closes the
    // menu, which lets the test go on.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without an open menu there is nothing to check; the flag stays false and the condition
        // after the event decides.
        if (!menu)
            return;
        for (QAction* action : menu->actions()) {
            const int id = action->data().toInt();
            if (id == CListCtrlEx::kMenuRemoveItem || id == CListCtrlEx::kMenuClearAll) {
                EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();
            }
        }
        menuChecked = true;
        menu->close();
    });
    // The event carries the position twice, in the viewport for finding the row and on the screen
    // for placing the menu.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(20, 20), List().viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(List().viewport(), &menuEvent);
    // The conversion may have ended before the menu came up, and then no check of the entries is
    // asked for.
    EXPECT_TRUE(menuChecked || !window->IsConverting());
    EXPECT_EQ(List().rowCount(), 2);

    ASSERT_TRUE(WaitFor([&] { return !window->IsConverting(); }, 120000));
    EXPECT_EQ(Cell(0, 4), "first.docx");
    EXPECT_EQ(Cell(1, 4), "second.docx");
    EXPECT_TRUE(fs::exists(dir / "out" / "first.docx"));
    EXPECT_TRUE(fs::exists(dir / "out" / "second.docx"));
    EXPECT_TRUE(Shown(Id::IDC_CONVERT));
    EXPECT_FALSE(Shown(Id::IDC_CANCEL));
    EXPECT_FALSE(Shown(Id::IDC_PROGRESS));

    // A click on a done row's output opens it; the FAQ follows once.
    FileCatcher catcher;
    emit List().FileRowSelected(0, 4);
    EXPECT_EQ(catcher.opened, QStringList{QString::fromStdString((dir / "out" / "first.docx").string())});
    // Made after the signal and still in time: the FAQ is started by a timer, so it cannot come up
    // before this thread processes events again.
    ModalAnswerer faq([](QWidget& widget) {
        EXPECT_NE(qobject_cast<CDlgShowFAQ*>(&widget), nullptr) << widget.metaObject()->className();
        static_cast<QDialog&>(widget).reject();
    });
    ASSERT_TRUE(WaitFor([&] { return faq.answered == 1; }));
    // This stored value is what keeps the FAQ from following the next output that is opened.
    EXPECT_EQ(ReadRegistrySetting(L"Show FAQ", false), L"NO");
    emit List().FileRowSelected(1, 4);
    EXPECT_EQ(catcher.opened.size(), 2);
    // Looks for a running timer instead of waiting some time to see that no box comes, which would
    // be slow and prove less.
    const auto faqToCome = [&] {
        for (const QTimer* timer : window->findChildren<QTimer*>(QStringLiteral("faqDelay")))
            if (timer->isActive())
                return true;
        return false;
    };
    EXPECT_FALSE(faqToCome()) << "no second FAQ is on its way";
    EXPECT_EQ(faq.answered, 1);
}

TEST_F(MainWindowTest, CancelDuringTheSecondFileKeepsTheFirstAndLeavesNothingOfTheSecond)
{
    Open();
    // A short file, a long one and another short one: the first is done soon, the second gives
    // time to cancel, the third must not start.
    Import({Fixture("one.pdf", 1), Fixture("long.pdf", 40), Fixture("three.pdf", 1)});
    fs::create_directory(dir / "out");
    SetFolder(dir / "out");
    // Stays in place for the whole test, so that a box after the cancelled batch would be noticed
    // too.
    ModalAnswerer noNotice([](QWidget& widget) { FAIL() << widget.metaObject()->className(); });
    Click(Id::IDC_CONVERT);
    auto* bar = Get<CBmpProgCtrl>(Id::IDC_PROGRESS);
    // All three parts are needed: the first row's output shows that the batch has moved on, and a
    // position strictly between 0 and 100 that the second file is begun but not finished.
    ASSERT_TRUE(WaitFor([&] { return Cell(0, 4) == "one.docx" && bar->GetPos() > 0 && bar->GetPos() < 100; }));
    EXPECT_EQ(Cell(1, 4), "Waiting...");
    EXPECT_EQ(Cell(2, 4), "Waiting...");
    Click(Id::IDC_CANCEL);
    ASSERT_TRUE(WaitFor([&] { return !window->IsConverting(); }));
    // The rows keep their texts: the cancelled file and the one after it
    // still wait; the progress bar goes with converting mode.
    EXPECT_EQ(Cell(0, 4), "one.docx");
    EXPECT_EQ(Cell(1, 4), "Waiting...");
    EXPECT_EQ(Cell(2, 4), "Waiting...");
    EXPECT_FALSE(Shown(Id::IDC_PROGRESS));
    // The first file's result is kept, while the cancelled one must not leave a file under its
    // output name.
    EXPECT_FALSE(fs::exists(dir / "out" / "long.docx"));
    EXPECT_TRUE(Shown(Id::IDC_CONVERT));
    // The batch can be started again right away; the button is not only back but also enabled.
    EXPECT_TRUE(Enabled(Id::IDC_CONVERT));
    EXPECT_EQ(noNotice.answered, 0);
}

TEST_F(MainWindowTest, ClosingDuringAConversionStopsTheWorkerAndLeavesNoPartialOutput)
{
    Open();
    Import({Fixture("long.pdf", 40)});
    fs::create_directory(dir / "out");
    SetFolder(dir / "out");
    Click(Id::IDC_CONVERT);
    auto* bar = Get<CBmpProgCtrl>(Id::IDC_PROGRESS);
    ASSERT_TRUE(WaitFor([&] { return bar->GetPos() > 0; }));
    window->close();
    // The test runs no event loop of its own after close, so the destructor has to bring the
    // worker to its end itself.
    window.reset();
    // A stop that waited for the file to finish would find its output
    // claimed: the cancel was seen before the work was done.
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(MainWindowTest, AScannedLookingFileBringsTheNoticeAfterTheWorkerIsFree)
{
    Open();
    const fs::path scanned = dir / "picture.pdf";
    {
        pwtest::PdfBuilder pdf;
        // A page with a single picture and no text at all, which is what a scanned page looks like
        // to the converter.
        pdf.AddPage().Image(0, 0, 612, 792, pwtest::RgbImage::Quadrants(64, 64));
        pdf.Save(scanned);
    }
    Import({QString::fromStdString(scanned.string())});
    fs::create_directory(dir / "out");
    SetFolder(dir / "out");
    QString listed;
    bool workerFree = false;
    ModalAnswerer answerer([&](QWidget& widget) {
        ASSERT_NE(qobject_cast<CConvertFinishedDlg*>(&widget), nullptr) << widget.metaObject()->className();
        // Were the notice shown inside the status handler, the worker would
        // stay in its report until the notice closed; otherwise it leaves it
        // as soon as its thread runs again.
        workerFree = WaitFor([&] { return !window->IsWorkerReporting(); });
        // The texts of all labels are joined, so the test does not depend on which of them names
        // the files.
        for (QLabel* label : widget.findChildren<QLabel*>())
            listed += label->text();
        static_cast<QDialog&>(widget).accept();
    });
    Click(Id::IDC_CONVERT);
    ASSERT_TRUE(WaitFor([&] { return answerer.answered == 1; }));
    EXPECT_TRUE(workerFree);
    EXPECT_TRUE(listed.contains("picture.pdf")) << listed.toStdString();
}

TEST_F(MainWindowTest, AFailedRowsTipIsItsOutputNameNeverTheReason)
{
    Open();
    // A name long enough to be shortened: the tip shortens the name alone.
    const std::string stem(80, 'n');
    const QString path = Fixture(stem + ".pdf", 1);
    Import({path});
    // The file is deleted after the import, so the row exists and the conversion fails when it
    // comes to read the file.
    fs::remove(path.toStdString());
    fs::create_directory(dir / "out");
    SetFolder(dir / "out");
    Click(Id::IDC_CONVERT);
    ASSERT_TRUE(WaitFor([&] { return !window->IsConverting(); }));
    EXPECT_EQ(Cell(0, 4), "Failed");
    // Asked as the pointer resting on the cell asks it.
    const QRect cell = List().visualRect(List().model()->index(0, 4));
    // A tip left from before would otherwise be read as the answer to this event.
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, cell.center(), List().viewport()->mapToGlobal(cell.center()));
    QApplication::sendEvent(List().viewport(), &help);
    // Column 4's tip is the record's output file name, without its folder, as
    // for every row: its first 66 and last 10 characters.
    EXPECT_EQ(QToolTip::text(), QString(66, 'n') + "..." + "nnnnn.docx");
    QToolTip::hideText();
}

TEST_F(MainWindowTest, WhileTheRangeIsInvalidAPressElsewhereOnlyEndsTheEditing)
{
    Open();
    Import({Fixture("a.pdf", 3), Fixture("b.pdf", 3)});
    auto* edit = Get<QLineEdit>(Id::IDC_RANGE_EDIT);
    edit->setFocus();
    // Typed as keys, since the range is checked while the user types; page 7 does not exist in a
    // document of three pages.
    QTest::keyClicks(edit, "7");
    ASSERT_TRUE(Get(Id::IDC_INVALID)->isVisible());
    BoxSeen box;
    // Made before the click, as the box may come up during it or only afterwards. Cancel is the
    // answer that gives up the typed range.
    ModalAnswerer answerer(PressBox(box, QMessageBox::Cancel));
    Click(Id::IDC_CLEAR);
    ASSERT_TRUE(WaitFor([&] { return answerer.answered == 1 && !QApplication::activeModalWidget(); }));
    // Had the press gone through, Clear would have emptied the list. Ending the edit and pressing
    // the button are two steps for the user here.
    EXPECT_EQ(List().rowCount(), 2) << "the press on Clear was swallowed";
    EXPECT_EQ(box.caption, "Error");
    EXPECT_FALSE(Get(Id::IDC_INVALID)->isVisible());
}

// Closing while a file converts hides the window at once; the window closes
// for good (and the program ends) once the worker has stopped, and this
// thread answers meanwhile.
TEST_F(MainWindowTest, ClosingDuringAConversionHidesAtOnceAndEndsWhenTheWorkerHasStopped)
{
    Open();
    Import({Fixture("long.pdf", 40)});
    fs::create_directory(dir / "out");
    SetFolder(dir / "out");
    Click(Id::IDC_CONVERT);
    auto* bar = Get<CBmpProgCtrl>(Id::IDC_PROGRESS);
    ASSERT_TRUE(WaitFor([&] { return bar->GetPos() > 0 && bar->GetPos() < 100; }));
    ASSERT_TRUE(window->IsConverting());
    // As in the program: the application's loop runs until its last window
    // has closed.
    bool closeReturned = false;
    bool stillStopping = false;
    bool hiddenAtOnce = false;
    bool answered = false;
    // Runs from inside the loop started below, as a user's click on the close button would. With
    // the window as its context the call is dropped if the window is gone before.
    QTimer::singleShot(0, window.get(), [&] {
        window->close();
        closeReturned = true;
        // The worker is let go only on this thread, after the stop: a close
        // that waited for it would come back with the worker gone.
        stillStopping = window->Worker() != nullptr;
        hiddenAtOnce = !window->isVisible();
        // Can run only after close has returned and the loop has turned again, so it shows that
        // this thread is not held up by the stopping worker.
        QTimer::singleShot(0, window.get(), [&] { answered = true; });
    });
    // Returns whether the loop came to its end. The flags set by the timers live in this function
    // and are read after it.
    const bool ended = RunProgramLoop();
    EXPECT_TRUE(closeReturned);
    EXPECT_TRUE(stillStopping) << "close returns at once, before the worker has stopped";
    EXPECT_TRUE(hiddenAtOnce);
    EXPECT_TRUE(answered) << "the thread answers while the worker stops";
    EXPECT_TRUE(ended) << "the program ends once the worker has stopped";
    EXPECT_FALSE(fs::exists(dir / "out" / "long.docx"));
}

TEST_F(MainWindowTest, PageRangeIsCheckedWhileTypedAndOnLeavingTheEdit)
{
    Open();
    Import({Fixture("ten.pdf", 10)});
    auto* edit = Get<QLineEdit>(Id::IDC_RANGE_EDIT);
    auto* mark = Get<QLabel>(Id::IDC_INVALID);
    struct Case {
        QString typed;
        bool invalid;
        QString pagesAfter;  // column 3 after leaving the edit
        QMessageBox::StandardButton answer;  // to the invalid-range box, if any
    };
    // The document has ten pages: "3-1" runs backwards, "12" lies beyond the end, and "1,3-5" is a
    // list of a single page and a span. Each case starts from what the one before left, so the
    // valid ones also show that an earlier Cancel does no lasting harm.
    const Case cases[] = {
        {"3-1", true, "10", QMessageBox::Cancel},
        {"1,3-5", false, "Part", QMessageBox::NoButton},
        {"12", true, "10", QMessageBox::Cancel},
        {"all pages", false, "Part", QMessageBox::NoButton},
    };
    for (const Case& c : cases) {
        // The box of the previous case was the active window, and the edit cannot take the focus
        // until the main window is active again.
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        // The mark follows the typing and is already right here, before the edit is left.
        EXPECT_EQ(mark->isVisible(), c.invalid) << c.typed.toStdString();
        BoxSeen box;
        // The first lambda is wrapped in std::function so that both branches of the conditional
        // have a common type.
        ModalAnswerer answerer(c.answer == QMessageBox::NoButton
                                   ? std::function<void(QWidget&)>([](QWidget& w) { FAIL() << w.metaObject()->className(); })
                                   : PressBox(box, c.answer));
        // Moving the focus away is what ends the editing and brings the box for an invalid range.
        List().setFocus();
        const int boxes = c.answer == QMessageBox::NoButton ? 0 : 1;
        // Waits for the whole outcome at once: the expected number of boxes, none still open, the
        // focus gone from the edit and the new text in the pages column.
        EXPECT_TRUE(WaitFor([&] {
            return answerer.answered == boxes && !QApplication::activeModalWidget() && !edit->hasFocus() &&
                   Cell(0, 3) == c.pagesAfter;
        }));
        EXPECT_EQ(Cell(0, 3), c.pagesAfter) << c.typed.toStdString();
        if (c.answer == QMessageBox::Cancel) {
            EXPECT_EQ(box.caption, "Error");
            // Cancel empties the edit and leaves the record at all pages; the rejected text is not
            // kept anywhere.
            EXPECT_TRUE(edit->text().isEmpty());
            EXPECT_EQ(window->Documents().FindByIndex(1)->pageRangeText, L"All Pages");
        }
    }
}

// A range typed into the edit stays its document's range whatever takes the
// focus from the edit: here a click on another row, a new range and a changed one.
TEST_F(MainWindowTest, ARangeTypedBeforeAClickOnAnotherRowStaysWithItsDocument)
{
    Open();
    Import({Fixture("a.pdf", 3), Fixture("b.pdf", 3)});
    fs::create_directory(dir / "out");
    auto* edit = Get<QLineEdit>(Id::IDC_RANGE_EDIT);
    struct Case {
        QString typed;
        std::vector<int> pages;
    };
    const Case cases[] = {{"1,3", {1, 3}}, {"2-3", {2, 3}}};
    for (const Case& c : cases) {
        ClickRow(0);
        // Choosing the page range moves the focus into the edit, so the typing can start without a
        // further click.
        Click(Id::IDC_PAGE_RANGE);
        ASSERT_TRUE(edit->hasFocus());
        // In the second round the edit shows the range of the first; selecting it makes the keys
        // replace it instead of adding to it.
        edit->selectAll();
        QTest::keyClicks(edit, c.typed);
        // The press takes the focus from the edit and changes the document in one go. The range
        // must be written to the first document before the window turns to the second, or it would
        // end up with the wrong one or be lost.
        ClickRow(1);
        QApplication::processEvents();
        EXPECT_EQ(List().FirstSelectedRow(), 1);
        EXPECT_EQ(Cell(0, 3), "Part") << c.typed.toStdString();
        EXPECT_EQ(Cell(1, 3), "3");
        EXPECT_TRUE(edit->text().isEmpty()) << "the other row shows its own range";
        ClickRow(0);
        QApplication::processEvents();
        EXPECT_EQ(edit->text(), c.typed);
        EXPECT_TRUE(Get<CRadioButton>(Id::IDC_PAGE_RANGE)->IsChecked());
        // Goes on to the list of pages the converter would get: the cell says "Part" for either
        // range, so it could not show that the second one replaced the first.
        const ConversionJob job = BuildConversionJob(*window->Documents().FindByIndex(1), (dir / "out").wstring());
        EXPECT_EQ(job.pageList, c.pages) << c.typed.toStdString();
    }
}

// Convert takes no focus from the range's edit, yet a range typed just before
// it is the one converted: the batch starts only once the typing has ended as
// leaving the edit ends it. Plain text shows which pages were converted.
TEST_F(MainWindowTest, ARangeTypedJustBeforeConvertIsConverted)
{
    Open();
    Import({Fixture("three.pdf", 3)});
    fs::create_directory(dir / "out");
    SetFolder(dir / "out");
    auto* combo = Get<QComboBox>(Id::IDC_FORMAT);
    combo->setCurrentIndex(7);
    // Changing the index by program does not send activated, which Qt keeps for the user's choice,
    // so the signal is sent by hand. Entry 7 is plain text.
    emit combo->activated(7);
    auto* edit = Get<QLineEdit>(Id::IDC_RANGE_EDIT);
    ClickRow(0);
    Click(Id::IDC_PAGE_RANGE);
    ASSERT_TRUE(edit->hasFocus());
    QTest::keyClicks(edit, "2-3");
    ModalAnswerer noBox([](QWidget& widget) { FAIL() << "unexpected " << widget.metaObject()->className(); });
    Click(Id::IDC_CONVERT);
    // The conversion runs when the click returns, so the typed range was taken over within the
    // click and not by a later event.
    ASSERT_TRUE(window->IsConverting());
    ASSERT_TRUE(WaitFor([&] { return !window->IsConverting(); }));
    QApplication::processEvents();
    EXPECT_EQ(Cell(0, 4), "three.txt");
    std::ifstream in(dir / "out" / "three.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The page texts written by MakeTextPdf tell the pages apart: page 1 must be missing, pages 2
    // and 3 present. All three present would mean that the batch began with the range from before
    // the typing.
    EXPECT_EQ(text.find("Words on page 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Words on page 2"), std::string::npos) << text;
    EXPECT_NE(text.find("Words on page 3"), std::string::npos) << text;
    // The row keeps its range.
    EXPECT_EQ(window->Documents().FindByIndex(1)->pageRangeText, L"2-3");
    EXPECT_EQ(Cell(0, 3), "Part");
    EXPECT_EQ(List().FirstSelectedRow(), 0);
    EXPECT_EQ(edit->text(), "2-3");
    EXPECT_TRUE(Get<CRadioButton>(Id::IDC_PAGE_RANGE)->IsChecked());
    EXPECT_EQ(noBox.answered, 0);
}

// An invalid range typed just before Convert brings its box, as leaving the
// edit does, and no batch, whether the press on Convert ends the typing (it
// is swallowed while the range is marked invalid) or Convert is pressed
// without the pointer (the keyboard, an assistive tool). OK goes back to the
// typing, Cancel to all pages; the document's range stays all pages.
TEST_F(MainWindowTest, AnInvalidRangeTypedJustBeforeConvertBringsItsBoxAndNoConversion)
{
    Open();
    Import({Fixture("three.pdf", 3)});
    fs::create_directory(dir / "out");
    SetFolder(dir / "out");
    auto* edit = Get<QLineEdit>(Id::IDC_RANGE_EDIT);
    auto* convert = Get<QAbstractButton>(Id::IDC_CONVERT);
    struct Case {
        const char* how;
        std::function<void()> press;
        QMessageBox::StandardButton answer;
    };
    const Case cases[] = {
        {"a press on Convert", [&] { Click(Id::IDC_CONVERT); }, QMessageBox::Ok},
        {"Convert pressed without the pointer", [&] { convert->click(); }, QMessageBox::Ok},
        {"Convert pressed without the pointer, then Cancel", [&] { convert->click(); }, QMessageBox::Cancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(edit->hasFocus());
        // After an answer of OK the rejected text is still in the edit, so it is selected and
        // typed over.
        edit->selectAll();
        // Begins inside the document and ends beyond its three pages, so one valid end does not
        // make the range valid.
        QTest::keyClicks(edit, "2-7");
        BoxSeen box;
        ModalAnswerer answerer(PressBox(box, c.answer));
        c.press();
        // Checked at once and again after the box is closed, so a conversion begun before the
        // answer and one begun by it are both ruled out.
        ASSERT_FALSE(window->IsConverting());
        ASSERT_TRUE(WaitFor([&] { return answerer.answered == 1 && !QApplication::activeModalWidget(); }));
        EXPECT_FALSE(window->IsConverting());
        EXPECT_EQ(box.caption, "Error");
        EXPECT_EQ(box.text, "Page range is invalid, please try again (e.g. 1,3-5,\n19 comma between numbers, no "
                            "space),\nor click cancel to set for all pages");
        if (c.answer == QMessageBox::Ok) {
            // Asks the window for its focus widget, which Qt remembers even while the window is
            // not active; hasFocus could be false just after the box has closed.
            EXPECT_EQ(window->focusWidget(), edit) << "the range is typed again";
            EXPECT_EQ(edit->text(), "2-7");
        } else {
            EXPECT_TRUE(edit->text().isEmpty());
            EXPECT_TRUE(Get<CRadioButton>(Id::IDC_ALL_PAGES)->IsChecked());
        }
        // The record is untouched after either answer: the invalid text reaches neither the
        // document nor its row.
        EXPECT_EQ(window->Documents().FindByIndex(1)->pageRangeText, L"All Pages");
        EXPECT_EQ(Cell(0, 3), "3");
        EXPECT_EQ(Cell(0, 4), "docx");
    }
    EXPECT_TRUE(fs::is_empty(dir / "out"));
}

TEST_F(MainWindowTest, FormatChoiceReachesAllRowsOrTheSelectedOnesAndSetsTheOptionButtons)
{
    Open();
    QStringList files;
    for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"})
        files << Fixture(name, 1);
    Import(files);
    auto* combo = Get<QComboBox>(Id::IDC_FORMAT);
    // The text of a finished row must give way to the new format as well, so "a.docx" is expected
    // to become "txt" with the others.
    window->Documents().FindByIndex(1)->statusText = L"a.docx";  // as after a conversion
    combo->setCurrentIndex(7);
    emit combo->activated(7);
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(Cell(row, 4), "txt") << row;

    // From here on a choice of format applies to the selected rows and no longer to all.
    Get<QAbstractButton>(Id::IDC_APPLY_ALL)->setChecked(false);
    List().clearSelection();
    List().selectRow(1);
    // Adds row 3 to the selected row 1. With an unselected row between and around them, the
    // expected formats alternate and a change of a whole span would be noticed.
    List().selectionModel()->select(List().model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    combo->setCurrentIndex(6);
    emit combo->activated(6);
    const QString expected[] = {"txt", "epub", "txt", "epub", "txt"};
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(Cell(row, 4), expected[row]) << row;

    // "OCR Option" and "Option" by format, one row selected.
    struct Buttons {
        int entry;
        bool ocr, option;
    };
    const Buttons table[] = {{0, true, false}, {1, true, false}, {2, true, false}, {3, true, false}, {4, true, true},
                             {5, true, true},  {6, false, true}, {7, true, true},  {8, false, true}};
    for (const Buttons& b : table) {
        List().clearSelection();
        List().selectRow(0);
        // The signal makes the window take row 0 as the current document before the format
        // changes, as a choice with the keyboard would.
        emit List().FileRowSelected(0, CListCtrlEx::kReasonKeyboard);
        combo->setCurrentIndex(b.entry);
        emit combo->activated(b.entry);
        // The two buttons are independent of each other: entries 4, 5 and 7 enable both, entries 6
        // and 8 only the options, and entries 0 to 3 only the OCR options.
        EXPECT_EQ(Enabled(Id::IDC_OCR_OPTION), b.ocr) << b.entry;
        EXPECT_EQ(Enabled(Id::IDC_OPTION), b.option) << b.entry;
    }
}

TEST_F(MainWindowTest, OcrOptionsForAllReachEveryRecordButThoseOfImageOutput)
{
    Open();
    Import({Fixture("a.pdf", 1), Fixture("b.pdf", 1), Fixture("c.pdf", 1)});
    // Set directly in the record, so that one document in the middle differs from its neighbours
    // without going through the format list.
    window->Documents().FindByIndex(2)->format = FORMAT_IMAGE;
    List().selectRow(0);
    emit List().FileRowSelected(0, CListCtrlEx::kReasonKeyboard);
    ModalAnswerer answerer([](QWidget& widget) {
        auto* dialog = qobject_cast<OCROptionDlg*>(&widget);
        ASSERT_NE(dialog, nullptr) << widget.metaObject()->className();
        dialog->m_ocrOn = 1;
        dialog->m_languageIndex = 3;
        dialog->m_applyToAll = 1;
        // The qualified name calls the base class's accept directly and passes by any override in
        // the dialog's class, so the three values set above are what the window reads.
        dialog->QDialog::accept();
    });
    Click(Id::IDC_OCR_OPTION);
    ASSERT_EQ(answerer.answered, 1);
    // "Apply to all" still leaves the second record at 0, because its output is an image, while
    // the third, which is not selected, gets the value.
    const int ocr[] = {1, 0, 1};
    for (int index = 1; index <= 3; ++index)
        EXPECT_EQ(window->Documents().FindByIndex(index)->ocr, ocr[index - 1]) << index;
}

TEST_F(MainWindowTest, OpenShowsTheFolderOrSaysItIsMissing)
{
    Open();
    FileCatcher catcher;
    SetFolder(dir.path());
    Click(Id::IDC_OPEN_FOLDER);
    EXPECT_EQ(catcher.opened.size(), 1);
    SetFolder(dir / "missing");
    BoxSeen box;
    ModalAnswerer answerer(PressBox(box));
    Click(Id::IDC_OPEN_FOLDER);
    EXPECT_EQ(box.caption, "Error");
    // Still the one opening from before: the missing folder brings the box and is not handed to
    // the desktop.
    EXPECT_EQ(catcher.opened.size(), 1);
}

// Where the desktop has nothing to open a folder or a file type with, the
// window says so with the path instead of doing nothing.
// "Open" reports only a folder that does not exist; an output that nothing
// opens brings no box, and the FAQ still follows it the first time.
TEST_F(MainWindowTest, OpenAndTheOutputLinkShowNoBoxWhenNothingCanOpenThePath)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "only the offscreen platform is sure to have no opener";
    Open();
    Import({Fixture("one.pdf", 1)});
    fs::create_directory(dir / "out");
    // Exists as a real file, so that nothing but the lack of an opener can keep it from being
    // shown.
    std::ofstream(dir / "out" / "one.docx") << "x";
    SetFolder(dir / "out");
    {
        // A box is modal and would be answered before the click returns.
        ModalAnswerer answerer([](QWidget& widget) { ADD_FAILURE() << widget.metaObject()->className(); });
        Click(Id::IDC_OPEN_FOLDER);
        EXPECT_EQ(answerer.answered, 0);
    }
    CDocumentItem* item = window->Documents().FindByIndex(1);
    // Makes the record look converted without running a conversion; status, path, name and the
    // text of the row have to agree, as the window uses them to find the output.
    item->status = DOC_STATUS_DONE;
    item->outputPath = (dir / "out" / "one.docx").wstring();
    item->outputFileName = L"one.docx";
    item->SetStatusText(DOC_STATUS_DONE);
    ModalAnswerer faq([](QWidget& widget) {
        EXPECT_NE(qobject_cast<CDlgShowFAQ*>(&widget), nullptr) << widget.metaObject()->className();
        static_cast<QDialog&>(widget).reject();
    });
    emit List().FileRowSelected(0, 4);
    // The FAQ comes by its timer, so the test waits until it was answered and has closed. Any
    // other box would be reported by the handler through its class name.
    ASSERT_TRUE(WaitFor([&] { return faq.answered == 1 && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(ReadRegistrySetting(L"Show FAQ", false), L"NO");
}

}  // namespace

#include "MainWindowTest.moc"

TEST_F(MainWindowTest, PageThreadsSettingChoosesTheThreadsOfEachFile)
{
    const struct {
        const wchar_t* stored;
        int threads;
    } cases[] = {{L"1", 1}, {L"2", 2}};
    for (const auto& c : cases) {
        // Stored before the window is opened, and each case opens a new one, so the value is in
        // place for everything from start-up on.
        WriteRegistrySetting(false, L"Page Threads", c.stored, static_cast<int>(wcslen(c.stored)));
        Open();
        // Four pages are more than either number of threads, so a low result cannot come from a
        // lack of pages to share out.
        Import({Fixture("pages.pdf", 4)});
        fs::create_directories(dir / "threads");
        SetFolder(dir / "threads");
        Click(Id::IDC_CONVERT);
        ASSERT_TRUE(WaitFor([&] { return !window->IsConverting(); }, 120000));
        // Read after the conversion but before the window goes, while the worker can still be
        // asked how many threads it used.
        EXPECT_EQ(window->Worker()->PageThreadsUsed(), c.threads) << c.stored;
        window.reset();
        // Removes the output, so the second case converts into an empty folder just as the first
        // did.
        fs::remove_all(dir / "threads");
    }
}

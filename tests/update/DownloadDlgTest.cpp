/*
 * Drives the update dialog and its installer panel against scripted servers on this machine, and
 * checks what the user would see, what lands on disk and what the settings hold afterwards. Each
 * test gets a fresh temporary folder for cache and downloads, and message boxes are collected in a
 * list instead of being shown. A test starts a check or a download, then lets WaitUntil run the
 * event loop until a control, a box or a count shows the outcome. The settings live outside that
 * folder, so SetUp clears three of them, and tests that set the update address finish with
 * PointUpdateCheckAtNothing().
 */
#include "update/DownloadDlg.h"
#include "update/UpdateDownloadDlg.h"

#include "tests/ui/support/UpdateGuard.h"
#include "tests/update/LoopbackServer.h"
#include "ui/controls/BmpProgCtrl.h"
#include "ui/controls/RegistrySettings.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// One message box as the replaced box function received it. Both fields are QString, so swapping
// them in a push_back({text, caption}) would still compile.
struct Box {
    QString text;
    QString caption;
};

// Fixture that owns the temporary folder and the list of caught boxes. Dialogs are locals of the
// test bodies, so they are gone before TearDown runs and before m_folder deletes its directory.
class UpdateDialog : public testing::Test {
protected:
    void SetUp() override
    {
        // A version to skip or an advertisement setting left by an earlier test could change which
        // state a dialog shows, so these start out empty.
        for (const wchar_t* name : {L"Skip Version", L"Advertise Image", L"Show Advertise"})
            WriteRegistrySetting(false, name, L"", 0);
        // The replacement returns at once, as if the user had answered the box, so no test blocks
        // in a modal loop.
        CUpdateDownloadDlg::SetMessageBoxFunction(
            [this](QWidget*, const QString& text, const QString& caption) { boxes.push_back({text, caption}); });
    }
    // The function set in SetUp captures the fixture, and one test installs another that captures
    // its own locals; neither may stay installed once those are gone.
    void TearDown() override { CUpdateDownloadDlg::SetMessageBoxFunction(nullptr); }

    // The path is fixed for the life of the fixture, so a test can build the expected file name
    // before or after the download.
    fs::path Folder() const { return fs::path(m_folder.path().toStdString()); }
    // Neither folder is created here. A test that finds its file under "Downloads" therefore also
    // shows that the folder was made on the way.
    CDownloadDlg::Places Places() const { return {Folder() / "cache", Folder() / "Downloads"}; }

    // Controls are found by their number written as the object name: id 1084 looks for a child
    // called "1084", at any depth. The result is null when the id or the type T does not match,
    // and most callers use it unchecked.
    template <class T>
    static T* Child(const QWidget& parent, int id)
    {
        return parent.findChild<T*>(QString::number(id));
    }
    // Lists the known controls that would show if the dialog were shown. isVisibleTo() ignores
    // that the dialog itself is hidden, so the states can be compared without opening a window.
    static std::vector<int> VisibleIds(const QWidget& dialog)
    {
        std::vector<int> ids;
        // The result keeps this order, with 1170 and 1004 last, and the expected lists must be
        // written the same way. An id missing here would go unnoticed in every state.
        for (int id : {1077, 1078, 1079, 1080, 1081, 1082, 1083, 1084, 1085, 1086, 1170, 1004})
            if (QWidget* w = Child<QWidget>(dialog, id); w && w->isVisibleTo(&dialog))
                ids.push_back(id);
        return ids;
    }

    // The menu check's address ("Update URL") on `server`.
    static void PointUpdateCheckAt(const LoopbackServer& server)
    {
        // The length passed on counts characters without the terminating null.
        const std::wstring address = server.WUrl("/xml/Pagewright_Win.xml");
        WriteRegistrySetting(false, L"Update URL", address.c_str(), static_cast<int>(address.size()));
    }
    // A stand-in for the main window, which the menu check centres over.
    static void ShowMainWindow(QWidget& main)
    {
        // A fixed place and size, so that the centring test has a known frame to compare with.
        main.setGeometry(50, 60, 1026, 613);
        main.show();
    }

    std::vector<Box> boxes;

private:
    QTemporaryDir m_folder;
};

// Walks one dialog through its states without showing it or using the network. Each Show...State()
// call must also hide the controls of the state before, because the whole list of visible ids is
// compared, not just the new ones.
TEST_F(UpdateDialog, SizeTitleAndStates)
{
    CDownloadDlg dialog(nullptr, L"5.2.0.0", Places());
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Online Update"));
    EXPECT_EQ(dialog.size(), QSize(474, 281));
    EXPECT_EQ(VisibleIds(dialog), (std::vector<int>{1083, 1086}));
    dialog.ShowFailedState();
    EXPECT_EQ(VisibleIds(dialog), (std::vector<int>{1080, 1081, 1086}));
    dialog.ShowLatestState();
    EXPECT_EQ(VisibleIds(dialog), (std::vector<int>{1082, 1086}));
    dialog.ShowNewReleaseState(L"Pagewright V9.9.9.9", L"one\ntwo\nthree");
    EXPECT_EQ(VisibleIds(dialog), (std::vector<int>{1077, 1078, 1079, 1084, 1085, 1086, 1170, 1004}));
    EXPECT_EQ(Child<QLabel>(dialog, 1078)->text(), QStringLiteral("Pagewright V9.9.9.9"));
    // Font widths differ between machines, so the label is measured against its own text instead
    // of a fixed number.
    const QLabel* found = Child<QLabel>(dialog, 1077);
    EXPECT_GE(found->width(), found->fontMetrics().horizontalAdvance(found->text())) << "the text is not cut";
    // Two line breaks in "one\ntwo\nthree" must give three blocks; a count of 1 would mean that
    // the breaks were lost.
    EXPECT_EQ(Child<QPlainTextEdit>(dialog, 1085)->document()->blockCount(), 3);
    EXPECT_TRUE(Child<QPlainTextEdit>(dialog, 1085)->isReadOnly());
    const CUpdateDownloadDlg* panel = dialog.InstallerPanel();
    // The panel fills the right part of the dialog: it starts at 150 and is 324 wide, which ends
    // at 474, the dialog's width.
    EXPECT_EQ(panel->geometry(), QRect(150, 0, 324, 280));
    EXPECT_EQ(Child<CBmpProgCtrl>(*panel, 1091)->width(), 227);
}

// Saves the same installer twice from one dialog. The first file is still there at the second
// save, so the name gets "(1)" before the extension and the first file is not overwritten.
TEST_F(UpdateDialog, InstallerIsSavedTwiceUnderFreshNamesAndNothingRuns)
{
    // Large enough to need several reads, so a lost or repeated piece would show in the file size
    // compared below.
    const std::string installer(300000, 'i');
    LoopbackServer server([&](const std::string&) { return ScriptedAnswer::Ok(installer); }, 4, std::chrono::minutes(2));
    CDownloadDlg dialog(nullptr, L"5.2.0.0", Places());
    dialog.show();  // the menu check
    const std::string description = "<Update><Version>9.9.9.9</Version><Product>Pagewright</Product><url>" +
                                    server.Url("/files/PagewrightSetup.deb") + "</url></Update>";
    LoopbackServer descriptionServer([&](const std::string&) { return ScriptedAnswer::Ok(description); }, 2, std::chrono::minutes(2));
    ASSERT_TRUE(dialog.StartCheck(descriptionServer.WUrl("/u.xml")));
    // OnUpdate() needs the address from the description, so the test waits until the check has
    // brought up the new release controls.
    ASSERT_TRUE(WaitUntil([&] { return Child<QWidget>(dialog, 1084)->isVisible(); }));

    for (const char* expected : {"PagewrightSetup.deb", "PagewrightSetup(1).deb"}) {
        // Without this the box of the first round would satisfy the wait of the second at once.
        boxes.clear();
        dialog.show();  // open again: a saved version closes the dialog
        dialog.OnUpdate();
        EXPECT_TRUE(dialog.InstallerPanel()->isVisible());
        EXPECT_FALSE(Child<QWidget>(dialog, 1084)->isVisible());
        // The box is the last visible step of a download, so the file must be complete by the time
        // it arrives.
        ASSERT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
        const fs::path saved = Folder() / "Downloads" / expected;
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("Download Status"));
        EXPECT_EQ(boxes[0].text, QStringLiteral("The new version was saved as ") +
                                     QString::fromStdString(saved.native()) + QStringLiteral("."));
        ASSERT_TRUE(fs::exists(saved));
        EXPECT_EQ(fs::file_size(saved), installer.size());
        struct stat info {};
        ASSERT_EQ(stat(saved.c_str(), &info), 0);
        // The mask 07777 takes in the set-id and sticky bits too, so the file must be exactly
        // rw-r--r--: readable by others and not executable.
        EXPECT_EQ(info.st_mode & 07777, 0644u);
        EXPECT_FALSE(dialog.InstallerPanel()->isVisible()) << "the panel closes";
    }
    // Saving a version must not mark it as one to skip.
    EXPECT_EQ(ReadRegistrySetting(L"Skip Version", false), L"");
}

// Check for Update, Update and OK on the box about the saved version: the
// dialog closes with its panel, since nothing is left for it to show.
TEST_F(UpdateDialog, OnceTheNewVersionIsSavedTheDialogCloses)
{
    // Unlike the test above, this one goes through StartMenuCheck() and a real mouse click, with a
    // parent window present.
    const std::string installer(300000, 'i');
    LoopbackServer installerServer([&](const std::string&) { return ScriptedAnswer::Ok(installer); }, 2, std::chrono::minutes(2));
    const std::string description = "<Update><Version>9.9.9.9</Version><Product>Pagewright</Product><url>" +
                                    installerServer.Url("/files/PagewrightSetup.deb") + "</url></Update>";
    LoopbackServer descriptionServer([&](const std::string&) { return ScriptedAnswer::Ok(description); }, 2, std::chrono::minutes(2));
    PointUpdateCheckAt(descriptionServer);
    QWidget main;
    ShowMainWindow(main);
    CDownloadDlg dialog(&main, L"5.2.0.0", Places());
    // Counts hide events, since a look at isVisible() afterwards could not tell one close from a
    // close, a reopening and a second close.
    struct HideCounter : QObject {
        int hidden = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The comparison adds 1 for a hide event and 0 for others; returning false below lets
            // the dialog handle the event as usual.
            hidden += event->type() == QEvent::Hide;
            return false;
        }
    } counter;
    dialog.installEventFilter(&counter);
    bool shownWithTheBox = false;
    // Replaces the fixture's function to note whether the dialog is still up at the moment the box
    // appears, which cannot be read off later.
    CUpdateDownloadDlg::SetMessageBoxFunction([&](QWidget*, const QString& text, const QString& caption) {
        boxes.push_back({text, caption});
        shownWithTheBox = dialog.isVisible();
    });

    ASSERT_TRUE(dialog.StartMenuCheck());
    auto* update = Child<QAbstractButton>(dialog, 1084);
    ASSERT_TRUE(WaitUntil([&] { return update->isVisible(); }));
    QTest::mouseClick(update, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(dialog.InstallerPanel()->isVisible());
    // Waits for the hide event and not for the box, because the box comes first, while the dialog
    // is still visible.
    ASSERT_TRUE(WaitUntil([&] { return counter.hidden > 0; })) << "the dialog closes";
    const fs::path saved = Folder() / "Downloads" / "PagewrightSetup.deb";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("Download Status"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("The new version was saved as ") + QString::fromStdString(saved.native()) +
                                 QStringLiteral("."));
    EXPECT_TRUE(shownWithTheBox) << "the dialog stays up until the box is answered";
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(counter.hidden, 1);
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(fs::file_size(saved), installer.size());
    // The finished download must have left the panel's list, or it could still report into a
    // closed dialog.
    EXPECT_EQ(dialog.InstallerPanel()->GetDownloadCount(), 0);
    EXPECT_EQ(ReadRegistrySetting(L"Skip Version", false), L"") << "closed, not cancelled";

    // Opened again, the dialog checks afresh.
    ASSERT_TRUE(dialog.StartMenuCheck());
    // The panel was open when the dialog closed, and a new check must not bring it back.
    EXPECT_FALSE(dialog.InstallerPanel()->isVisible());
    // This second check takes the second and last request that descriptionServer accepts.
    ASSERT_TRUE(WaitUntil([&] { return update->isVisible(); }));
    PointUpdateCheckAtNothing();
}

// Runs each way an installer download can fail and compares the one box it produces. A 404 comes
// under "Download Status", as it is an answer from a server; the cases without any answer come
// under "Error".
TEST_F(UpdateDialog, InstallerFailuresAreReportedInBoxes)
{
    struct Case {
        const char* what;
        std::wstring address;
        QString text;
        QString caption;
    };
    // Only the first case reaches this server; the other addresses point elsewhere or are refused.
    LoopbackServer server([](const std::string&) { return ScriptedAnswer::Status(404, "Not Found", "nope"); }, 4, std::chrono::minutes(2));
    const Case cases[] = {
        {"404", server.WUrl("/setup.deb"), QStringLiteral("404 error : Not Found"), QStringLiteral("Download Status")},
        {"nothing listening",
         L"http://127.0.0.1:" + std::to_wstring(LoopbackServer::UnusedPort()) + L"/setup.deb",
         QStringLiteral("cannot connect to server"), QStringLiteral("Error")},
        {"a file: address", L"file:///etc/passwd", QStringLiteral("URL error"), QStringLiteral("Error")},
        {"plain http elsewhere", L"http://www.pagewright.example/setup.deb", QStringLiteral("URL error"),
         QStringLiteral("Error")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        CDownloadDlg dialog(nullptr, L"5.2.0.0", Places());
        dialog.show();
        CUpdateDownloadDlg* panel = dialog.InstallerPanel();
        panel->show();
        // The return value is not checked here, since the box is what all four cases have in
        // common.
        panel->StartDownload(c.address);
        ASSERT_TRUE(WaitUntil([&] { return !boxes.empty(); }));
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, c.caption);
        // With no download left, no second box can come.
        ASSERT_TRUE(WaitUntil([&] { return panel->GetDownloadCount() == 0; }));
        EXPECT_EQ(boxes.size(), 1u);
    }
    // The 404 answer carried the four bytes "nope", and these must not end up as an installer
    // under the download's name.
    EXPECT_FALSE(fs::exists(Folder() / "Downloads" / "setup.deb"));
}

// Cancels in the panel while two downloads are running, one waiting for its first answer byte and
// one in the middle of its body. Both must go, the dialog must close and no box may report the
// cancel as an error.
TEST_F(UpdateDialog, CancelDuringTheDownloadDropsBothDialogsDownloads)
{
    ScriptedAnswer slow = ScriptedAnswer::Ok("", false);
    // 64 << 20 is 67,108,864 bytes, enough to keep the installer arriving while the test cancels.
    slow.generatedBytes = int64_t{64} << 20;
    ScriptedAnswer stall;
    stall.stall = true;
    // One server each: a server answers one request at a time.
    LoopbackServer checkServer([&](const std::string&) { return stall; }, 2, std::chrono::minutes(2));
    LoopbackServer installerServer([&](const std::string&) { return slow; }, 2, std::chrono::minutes(2));
    CDownloadDlg dialog(nullptr, L"5.2.0.0", Places());
    dialog.show();
    ASSERT_TRUE(dialog.StartCheck(checkServer.WUrl("/u.xml")));
    CUpdateDownloadDlg* panel = dialog.InstallerPanel();
    panel->show();
    ASSERT_TRUE(panel->StartDownload(installerServer.WUrl("/setup.deb")));
    // A server records a path before it answers, so one path on each means that both requests are
    // under way.
    ASSERT_TRUE(WaitUntil([&] { return checkServer.Paths().size() == 1 && installerServer.Paths().size() == 1; }));
    ASSERT_TRUE(WaitUntil([&] {
        // Task ids start at 1 in each manager, so 1 is the panel's only download. The null check
        // covers the time when it is not in the list.
        const FCHttpDownload* download = panel->FindDownload(1);
        return download != nullptr && download->ReadSpeed().totalBytes > 0;
    })) << "the installer is arriving";
    Child<QAbstractButton>(*panel, 1095)->click();
    // The stalled server holds its connection for two minutes. If it has not expired by now, the
    // cancel ended the check itself.
    EXPECT_FALSE(checkServer.Expired()) << "the cancel waited for the stalled check to end";
    EXPECT_EQ(panel->GetDownloadCount(), 0);
    EXPECT_EQ(dialog.Check().GetDownloadCount(), 0);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(UpdateDialog, SkipAndCancelSetTheVersionToSkip)
{
    CDownloadDlg dialog(nullptr, L"5.2.0.0", Places());
    dialog.show();
    // click() only asks that a button is enabled, so it works here although 1004 is not among the
    // controls of the checking state.
    Child<QAbstractButton>(dialog, 1004)->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ReadRegistrySetting(L"Skip Version", false), L"0.0.0.0");
}

// Only the Cancel button resets the version to skip: Esc closes the dialog,
// drops its downloads and writes nothing, whatever the dialog shows.
TEST_F(UpdateDialog, EscClosesTheDialogAndWritesNothing)
{
    ScriptedAnswer stall;
    stall.stall = true;
    // Lives across both rounds, but only the "checking" round connects, so its path count goes
    // from 0 to 1.
    LoopbackServer server([&](const std::string&) { return stall; }, 2, 30s);
    for (const bool failed : {true, false}) {
        SCOPED_TRACE(failed ? "failed" : "checking");
        const std::wstring stored = L"5.3.0.0";
        WriteRegistrySetting(false, L"Skip Version", stored.c_str(), static_cast<int>(stored.size()));
        CDownloadDlg dialog(nullptr, L"5.2.0.0", Places());
        dialog.show();
        const std::wstring address =
            failed ? L"http://127.0.0.1:" + std::to_wstring(LoopbackServer::UnusedPort()) + L"/u.xml" : server.WUrl("/u.xml");
        ASSERT_TRUE(dialog.StartCheck(address));
        // Esc must come in the state the round is named after: once the failure controls show, or
        // once the server holds an unanswered request.
        if (failed)
            ASSERT_TRUE(WaitUntil([&] { return Child<QWidget>(dialog, 1080)->isVisible(); }));
        else
            ASSERT_TRUE(WaitUntil([&] { return server.Paths().size() == 1; }, 10s));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.Check().GetDownloadCount(), 0);
        EXPECT_EQ(ReadRegistrySetting(L"Skip Version", false), stored);
    }
}

}  // namespace

namespace {

TEST_F(UpdateDialog, TheMenuCheckIsCentredOverTheMainWindowAndUsesTheUpdateUrl)
{
    LoopbackServer server(
        [](const std::string&) { return ScriptedAnswer::Ok("<Update><Version>5.2.0.0</Version></Update>"); }, 2, std::chrono::minutes(2));
    PointUpdateCheckAt(server);
    QWidget main;
    ShowMainWindow(main);
    CDownloadDlg dialog(&main, L"5.2.0.0", Places());
    ASSERT_TRUE(dialog.StartMenuCheck());
    EXPECT_TRUE(dialog.isVisible());
    // Centres are whole pixels, so an even or odd size can shift them a little; a sum of 2 over
    // both axes is allowed.
    EXPECT_LE((dialog.frameGeometry().center() - main.frameGeometry().center()).manhattanLength(), 2);
    // Checked before the event loop runs again, while the dialog still shows that it is checking.
    EXPECT_TRUE(Child<QWidget>(dialog, 1083)->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return Child<QWidget>(dialog, 1082)->isVisible(); })) << "the latest version";
    // The path shows that the address came from the "Update URL" setting, and the single entry
    // that it was asked for once.
    EXPECT_EQ(server.Paths(), std::vector<std::string>{"/xml/Pagewright_Win.xml"});
    PointUpdateCheckAtNothing();
}

// The address rule also holds for a check nobody asked for by hand: it is refused at the start,
// with no download created and no window opened.
TEST_F(UpdateDialog, TheSilentCheckOfANonLoopbackHttpAddressStartsNothing)
{
    const std::wstring address = L"http://www.pagewright.example/xml/Pagewright_Win.xml";
    WriteRegistrySetting(false, L"Update URL", address.c_str(), static_cast<int>(address.size()));
    CDownloadDlg dialog(nullptr, L"5.2.0.0", Places());
    EXPECT_FALSE(dialog.StartSilentCheck());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Check().GetDownloadCount(), 0);
    // The failed state is set although the dialog stays hidden, hence isVisibleTo() and not
    // isVisible().
    EXPECT_TRUE(Child<QWidget>(dialog, 1080)->isVisibleTo(&dialog));
    PointUpdateCheckAtNothing();
}

}  // namespace

/*
 * Runs CUpdateCheck against a scripted HTTP server on this machine and compares what reaches the
 * view, the settings, the requested paths and the cache folder with what is expected. Serve offers
 * a description and a picture, StartDownload sets the check going, and WaitUntil waits for a state
 * that the recording view or the check reports. The view's visible flag selects the kind of check:
 * false stands for the silent one, true for one started from the menu. Settings are kept outside
 * the fixture, so it blanks them before a test; the cache folder is new for each test.
 */
#include "update/UpdateCheck.h"

#include "model/Encoding.h"
#include "tests/update/LoopbackServer.h"
#include "ui/controls/RegistrySettings.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Records what the check asks of its window, in order.
class RecordingView : public IUpdateCheckView {
public:
    void ShowCheckingState() override { calls.push_back("checking"); }
    void ShowFailedState() override { calls.push_back("failed"); }
    void ShowLatestState() override { calls.push_back("latest"); }
    void ShowNewReleaseState(const std::wstring& t, const std::wstring& n) override
    {
        calls.push_back("release");
        title = t;
        notes = n;
    }
    bool IsCheckVisible() const override { return visible; }
    void CentreAndShow() override
    {
        calls.push_back("shown");
        visible = true;
    }
    void ShowAdvertPicture(const std::wstring& path, const std::wstring& l) override
    {
        calls.push_back("picture");
        picture = path;
        link = l;
    }
    // True once an outcome has been reported. In a silent check with a new release the picture and
    // the showing still come after this, so a test that compares requests or calls also waits for
    // Idle.
    bool Ended() const
    {
        for (const std::string& c : calls)
            if (c == "failed" || c == "latest" || c == "release")
                return true;
        return false;
    }

    // Read by the check through IsCheckVisible. A test sets it before StartDownload to play the
    // menu check; CentreAndShow sets it when a silent check decides to appear.
    bool visible = false;
    std::vector<std::string> calls;
    std::wstring title, notes, picture, link;
};

void SetSetting(const std::wstring& name, const std::wstring& value)
{
    WriteRegistrySetting(false, name, value.c_str(), static_cast<int>(value.size()));
}

std::wstring Setting(const std::wstring& name)
{
    return ReadRegistrySetting(name, false);
}

const std::string kPicture = "\x89PNG\r\n\x1a\n-three-by-three";

std::string Description(const std::string& version, const std::string& pictureUrl, size_t pictureSize)
{
    return "<?xml version=\"1.0\"?>\n<Update><Version>" + version +
           "</Version><Product>Pagewright</Product><newCount>3</newCount><new1>one</new1><new2>two</new2>"
           "<new3>three</new3><url>" + pictureUrl.substr(0, pictureUrl.rfind('/')) +
           "/Setup.deb</url><PictureR>" + pictureUrl + "</PictureR><WebURLR>https://www.pagewright.example/offer"
           "</WebURLR><imagesizeR>" + std::to_string(pictureSize) + "</imagesizeR></Update>";
}

class UpdateCheckRun : public testing::Test {
protected:
    void SetUp() override
    {
        for (const wchar_t* name : {L"Skip Version", L"Advertise Image", L"Advertise URL", L"Show Advertise"})
            SetSetting(name, L"");
    }
    fs::path Cache() const { return fs::path(m_folder.path().toStdString()) / "cache"; }

    // No download left and no picture phase: nothing more can reach the view.
    static bool Idle(const CUpdateCheck& check) { return check.GetDownloadCount() == 0 && !check.InPicturePhase(); }

    // Serves the description at /u.xml and the picture at /ad/pic.png.
    std::unique_ptr<LoopbackServer> Serve(const std::string& version, size_t announcedSize)
    {
        // The handler reads m_base when a request arrives, not when it is built, because the
        // address is known only once the server exists. It also holds this, so the server must go
        // before the fixture; the tests keep it in a local variable.
        auto server = std::make_unique<LoopbackServer>(
            [this, version, announcedSize](const std::string& path) {
                if (path == "/u.xml")
                    return ScriptedAnswer::Ok(Description(version, m_base + "/ad/pic.png", announcedSize));
                if (path == "/ad/pic.png")
                    return ScriptedAnswer::Ok(kPicture);
                return ScriptedAnswer::Status(404, "Not Found");
            },
            6, 20s);
        m_base = server->Url("");
        return server;
    }

    QObject m_context;
    RecordingView m_view;

private:
    QTemporaryDir m_folder;
    std::string m_base;
};

TEST_F(UpdateCheckRun, SilentCheckShowsTheReleaseOnlyAfterThePicture)
{
    auto server = Serve("9.9.9.9", kPicture.size());
    CUpdateCheck check(m_view, &m_context, L"5.2.0.0", Cache());
    ASSERT_TRUE(check.StartDownload(server->WUrl("/u.xml")));
    // Waits for the showing rather than for Ended(), which is already true at "release", before
    // the picture has been handed over.
    ASSERT_TRUE(WaitUntil([&] { return m_view.visible; }));
    EXPECT_EQ(m_view.calls, (std::vector<std::string>{"release", "picture", "shown"}));
    EXPECT_EQ(m_view.title, L"Pagewright V9.9.9.9");
    EXPECT_EQ(m_view.notes, L"one\ntwo\nthree");
    EXPECT_EQ(m_view.picture, PathBytesToWide((Cache() / "pic.png").native()));
    EXPECT_EQ(m_view.link, L"https://www.pagewright.example/offer");
    EXPECT_EQ(Setting(L"Advertise Image"), L"pic.png");
    EXPECT_EQ(Setting(L"Show Advertise"), L"Show");
    EXPECT_EQ(server->Paths(), (std::vector<std::string>{"/u.xml", "/ad/pic.png"}));
    EXPECT_EQ(check.InstallerAddress(), server->WUrl("/ad/Setup.deb"));
    EXPECT_EQ(std::distance(fs::directory_iterator(Cache()), fs::directory_iterator()), 1)
        << "no download file is left in the cache";

    check.OnSkipVersion();
    EXPECT_EQ(Setting(L"Skip Version"), L"9.9.9.9");
}

TEST_F(UpdateCheckRun, APictureOfTheWrongSizeIsNeitherRecordedNorShown)
{
    // Announces 24 bytes and serves 23. The picture is dropped, yet the release is still shown,
    // just without it.
    auto server = Serve("9.9.9.9", kPicture.size() + 1);
    CUpdateCheck check(m_view, &m_context, L"5.2.0.0", Cache());
    ASSERT_TRUE(check.StartDownload(server->WUrl("/u.xml")));
    ASSERT_TRUE(WaitUntil([&] { return m_view.visible; }));
    EXPECT_EQ(m_view.calls, (std::vector<std::string>{"release", "shown"}));
    EXPECT_EQ(Setting(L"Advertise Image"), L"");
    EXPECT_FALSE(fs::exists(Cache() / "pic.png"));
}

TEST_F(UpdateCheckRun, ACachedPictureIsNotFetchedAgainAndHiddenOnesStayHidden)
{
    for (const wchar_t* show : {L"Show", L"Hide"}) {
        SCOPED_TRACE(WStringToUtf8(show));
        m_view = RecordingView();
        auto server = Serve("5.2.0.0", kPicture.size());
        fs::create_directories(Cache());
        // The temporary stream is closed at the end of this statement, so the file has its full
        // size before the check looks at it.
        std::ofstream(Cache() / "pic.png", std::ios::binary) << kPicture;
        SetSetting(L"Advertise Image", L"pic.png");
        SetSetting(L"Show Advertise", show);
        CUpdateCheck check(m_view, &m_context, L"5.2.0.0", Cache());
        ASSERT_TRUE(check.StartDownload(server->WUrl("/u.xml")));
        ASSERT_TRUE(WaitUntil([&] { return m_view.Ended(); }));
        // Without this wait a picture request sent after the outcome could be missed by the path
        // comparison below.
        ASSERT_TRUE(WaitUntil([&] { return Idle(check); }));
        const bool shown = std::wstring(show) == L"Show";
        const std::vector<std::string> expected =
            shown ? std::vector<std::string>{"picture", "latest"} : std::vector<std::string>{"latest"};
        EXPECT_EQ(m_view.calls, expected);
        EXPECT_EQ(server->Paths(), std::vector<std::string>{"/u.xml"});
        EXPECT_FALSE(check.InPicturePhase());
    }
}

TEST_F(UpdateCheckRun, SkipRulesForSilentAndMenuChecks)
{
    SetSetting(L"Skip Version", L"9.9.9.9");
    SetSetting(L"Advertise Image", L"pic.png");
    SetSetting(L"Show Advertise", L"Hide");
    {
        // A skipped release still reports an outcome to the view, which the wait needs; the
        // showing is what is held back. The block ends this check and its server before the view
        // is reset.
        auto server = Serve("9.9.9.9", kPicture.size());
        CUpdateCheck check(m_view, &m_context, L"5.2.0.0", Cache());
        ASSERT_TRUE(check.StartDownload(server->WUrl("/u.xml")));
        ASSERT_TRUE(WaitUntil([&] { return m_view.Ended(); }));
        ASSERT_TRUE(WaitUntil([&] { return Idle(check); }));
        EXPECT_FALSE(m_view.visible) << "the silent check stays hidden";
    }
    m_view = RecordingView();
    m_view.visible = true;  // the menu check
    auto server = Serve("9.9.9.9", kPicture.size());
    CUpdateCheck check(m_view, &m_context, L"5.2.0.0", Cache());
    ASSERT_TRUE(check.StartDownload(server->WUrl("/u.xml")));
    ASSERT_TRUE(WaitUntil([&] { return m_view.Ended(); }));
    ASSERT_TRUE(WaitUntil([&] { return Idle(check); }));
    EXPECT_EQ(m_view.calls, std::vector<std::string>{"release"});
    EXPECT_EQ(server->Paths(), std::vector<std::string>{"/u.xml"}) << "a menu check fetches no picture";
    EXPECT_FALSE(check.InPicturePhase());

    check.OnCancel();
    EXPECT_EQ(Setting(L"Skip Version"), L"0.0.0.0");
}

TEST_F(UpdateCheckRun, FailuresShowTheFailureState)
{
    struct Case {
        const char* what;
        std::function<ScriptedAnswer(const std::string&)> script;
    };
    const Case cases[] = {
        {"not XML", [](const std::string&) { return ScriptedAnswer::Ok("Version 9.9.9.9 <"); }},
        {"404", [](const std::string&) { return ScriptedAnswer::Status(404, "Not Found"); }},
        {"no root element", [](const std::string&) { return ScriptedAnswer::Ok("<?xml version=\"1.0\"?>"); }},
        // Read at every start by the silent check: it once overflowed the stack.
        {"a version nested 100,000 levels deep",
         [](const std::string&) {
             // Comes to about 700,000 bytes (3 for an opening tag, 4 for a closing one, 100,000
             // times), below the 1 MiB that CXmlDocument accepts, so the refusal is due to depth
             // and not to size.
             std::string deep = "<Update><Version>";
             for (int i = 0; i < 100000; ++i)
                 deep += "<a>";
             deep += "9.9.9.9";
             for (int i = 0; i < 100000; ++i)
                 deep += "</a>";
             return ScriptedAnswer::Ok(deep + "</Version></Update>");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_view = RecordingView();
        m_view.visible = true;
        LoopbackServer server(c.script, 2, std::chrono::minutes(2));
        CUpdateCheck check(m_view, &m_context, L"5.2.0.0", Cache());
        ASSERT_TRUE(check.StartDownload(server.WUrl("/u.xml")));
        ASSERT_TRUE(WaitUntil([&] { return m_view.Ended(); }));
        EXPECT_EQ(m_view.calls, std::vector<std::string>{"failed"});
    }

    // From here the view is hidden again, so a silent check is seen to report its failure as well.
    // The address uses an unused port, and the error comes from the connection itself.
    m_view = RecordingView();
    CUpdateCheck check(m_view, &m_context, L"5.2.0.0", Cache());
    ASSERT_TRUE(check.StartDownload(L"http://127.0.0.1:" + std::to_wstring(LoopbackServer::UnusedPort()) + L"/u"));
    ASSERT_TRUE(WaitUntil([&] { return m_view.Ended(); }));
    EXPECT_EQ(m_view.calls, std::vector<std::string>{"failed"});

    // Plain http to another host is never fetched: no connection is tried.
    m_view = RecordingView();
    // Refused before any request: the call returns false and the view is told at once, so there is
    // nothing to wait for. The same check object is used again after a failed download.
    EXPECT_FALSE(check.StartDownload(L"http://www.pagewright.example/xml/Pagewright_Win.xml"));
    EXPECT_EQ(m_view.calls, std::vector<std::string>{"failed"});
    EXPECT_EQ(check.GetDownloadCount(), 0);
}

}  // namespace

/*
 * Checks the rules behind the update check without a network: comparing versions, deriving file
 * names from addresses, keeping the advertisement picture, saving the installer and wording the
 * progress. Several tests are tables of input and expected result; the UpdateFiles ones work on
 * real files in a temporary folder of their own. Picture files pass from CreateUniqueFileIn
 * through CommitAdvertPicture into the private cache folder, while SaveDownloadedInstaller moves a
 * finished download into the downloads folder. The last test reads the built-in version and host
 * and changes the Update URL setting.
 */
#include "update/UpdateRules.h"

#include "model/Encoding.h"
#include "tests/support/NoReplaceRefusal.h"

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

TEST(UpdateVersions, ComparedAsNumbersAgainstTheProgram)
{
    // Parts are compared as numbers, so 5.10 is above 5.2, and missing parts count as zero, so 5.2
    // equals 5.2.0.0. An offer that cannot be read, with a letter, a leading space, an empty part,
    // a fifth part or a number too large, is not taken as newer.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"5.2.0.1", true},   {L"5.10.0.0", true}, {L"5.2", false},   {L"5.2.0.0", false}, {L"6", true},
        {L"5.2.x", false},    {L"", false},        {L"5.1.9.9", false}, {L"5.2.0.0.1", false},
        {L" 6.0", false},     {L"6..0", false},    {L"99999999999.0", false}, {L"5.3.", false},
    };
    for (const auto& [offered, newer] : cases)
        EXPECT_EQ(IsNewerThanInstalled(L"5.2.0.0", offered), newer) << WStringToUtf8(offered);
    EXPECT_FALSE(IsNewerThanInstalled(L"", L"9.9.9.9")) << "an unreadable own version is never older";
}

TEST(UpdateVersions, SkipRules)
{
    struct Case {
        const wchar_t* stored;
        const wchar_t* offered;
        bool skipped;
    };
    const Case cases[] = {
        {L"5.3.0.0", L"5.3.0.0", true},  {L"5.10.0.0", L"5.9.0.0", true}, {L"5.3", L"5.3.0.0", true},
        {L"0.0.0.0", L"5.3.0.0", false}, {L"", L"5.3.0.0", false},        {L"junk", L"5.3.0.0", false},
        {L"5.3.0.0", L"5.3.0.1", false}, {L"5.9.0.0", L"5.10.0.0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSkippedVersion(c.offered, c.stored), c.skipped)
            << WStringToUtf8(c.stored) << " / " << WStringToUtf8(c.offered);
}

TEST(UpdateAddress, TheSettingReplacesTheWholeAddress)
{
    EXPECT_EQ(UpdateAddress(L"www.pagewright.example", L""),
              L"https://www.pagewright.example/xml/Pagewright_Win.xml");
    EXPECT_EQ(UpdateAddress(L"www.pagewright.example", L"http://127.0.0.1:5000/u.xml"),
              L"http://127.0.0.1:5000/u.xml");
}

TEST(UpdateNames, PictureAndInstallerNamesFromAddresses)
{
    struct Case {
        const wchar_t* url;
        const wchar_t* picture;
        const wchar_t* installer;
    };
    const Case cases[] = {
        {L"https://www.pagewright.example/ad/spring.png", L"spring.png", L"spring.png"},
        {L"https://www.pagewright.example/ad/x.png?v=2", L"x.png", L"x.png"},
        {L"https://www.pagewright.example/ad/X.JPEG#top", L"X.JPEG", L"X.JPEG"},
        {L"https://www.pagewright.example/ad/..%2F..%2Fx.png", L"", L""},
        {L"https://www.pagewright.example/ad/a\\..\\x.png", L"", L""},
        {L"https://www.pagewright.example/ad/", L"", L""},
        {L"https://www.pagewright.example", L"", L""},
        {L"https://www.pagewright.example/ad/run.sh", L"", L"run.sh"},
        {L"https://www.pagewright.example/ad/..", L"", L""},
        {L"https://www.pagewright.example/ad/.png", L"", L".png"},
        {L"http://www.pagewright.example/ad/spring.png", L"", L""},
        {L"http://127.0.0.1:8000/ad/spring.png", L"spring.png", L"spring.png"},
        {L"file:///tmp/spring.png", L"", L""},
        {L"https://www.pagewright.example/ad/sp ring.png", L"", L""},
        {L"https://www.pagewright.example/ad/пример.png", L"", L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdvertPictureName(c.url), c.picture) << WStringToUtf8(c.url);
        EXPECT_EQ(SafeNameFromAddress(c.url), c.installer) << WStringToUtf8(c.url);
    }
    // The limit is 100 characters. A longer name is refused whole instead of being cut.
    EXPECT_EQ(SafeNameFromAddress(L"https://a.example/" + std::wstring(100, L'a')), std::wstring(100, L'a'));
    EXPECT_EQ(SafeNameFromAddress(L"https://a.example/" + std::wstring(101, L'a')), L"");
}

class UpdateFiles : public testing::Test {
protected:
    fs::path Folder() const { return fs::path(m_folder.path().toStdString()); }
    // Replaces what the file held, which lets a test fill a name already made by
    // CreateUniqueFileIn. The stream closes within the statement, so the bytes can be read as soon
    // as this returns.
    fs::path MakeFile(const fs::path& path, const std::string& bytes)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    QTemporaryDir m_folder;
};

TEST_F(UpdateFiles, TheCacheFolderIsPrivate)
{
    const fs::path cache = EnsurePrivateFolder(Folder() / "cache" / "Pagewright");
    ASSERT_FALSE(cache.empty());
    EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(EnsurePrivateFolder(cache), cache) << "an existing folder is kept";
    // The link leads to a real folder and is refused all the same: following it would put the
    // cache wherever the link points.
    fs::create_symlink(Folder(), Folder() / "link");
    EXPECT_TRUE(EnsurePrivateFolder(Folder() / "link").empty()) << "a link is not taken for the folder";
}

TEST_F(UpdateFiles, AdvertisementCacheDecisions)
{
    const fs::path cache = Folder();
    MakeFile(cache / "spring.png", std::string(10, 'p'));
    struct Case {
        const char* what;
        const wchar_t* name;
        int64_t size;
        const wchar_t* stored;
        const wchar_t* show;
        AdvertAction action;
    };
    // Hide applies to the stored picture: a new name is downloaded even after Hide. For the stored
    // name the file must exist at the announced size, here 10 bytes, before the cached copy is
    // used.
    const Case cases[] = {
        {"same name, right size, shown", L"spring.png", 10, L"spring.png", L"Show", AdvertAction::UseCached},
        {"same name, never set to show", L"spring.png", 10, L"spring.png", L"", AdvertAction::UseCached},
        {"same name, hidden", L"spring.png", 10, L"spring.png", L"Hide", AdvertAction::Nothing},
        {"same name, wrong size", L"spring.png", 11, L"spring.png", L"Show", AdvertAction::Download},
        {"same name, file gone", L"summer.png", 10, L"summer.png", L"Show", AdvertAction::Download},
        {"a new picture", L"summer.png", 10, L"spring.png", L"Hide", AdvertAction::Download},
        {"nothing stored", L"spring.png", 10, L"", L"Show", AdvertAction::Download},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideAdvertAction(c.name, c.size, c.stored, c.show, cache), c.action) << c.what;
}

TEST_F(UpdateFiles, APictureIsKeptOnlyAtItsAnnouncedSize)
{
    const fs::path cache = EnsurePrivateFolder(Folder() / "cache");
    MakeFile(cache / "spring.png", "old");
    const fs::path wrong = CreateUniqueFileIn(cache);
    ASSERT_FALSE(wrong.empty());
    MakeFile(wrong, "12345");
    // Five bytes against an announced six. The rejected file is deleted by the call and the
    // picture already in the cache keeps its content.
    EXPECT_FALSE(CommitAdvertPicture(wrong, cache, L"spring.png", 6));
    EXPECT_FALSE(fs::exists(wrong));
    EXPECT_EQ(Read(cache / "spring.png"), "old");

    const fs::path right = CreateUniqueFileIn(cache);
    MakeFile(right, "123456");
    const auto kept = CommitAdvertPicture(right, cache, L"spring.png", 6);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, cache / "spring.png");
    EXPECT_EQ(Read(*kept), "123456");

    const fs::path outside = MakeFile(Folder() / "elsewhere" / "x", "123456");
    EXPECT_FALSE(CommitAdvertPicture(outside, cache, L"x.png", 6)) << "only a file of the cache folder is renamed";
    // Joined to the cache folder, the name ../x.png would land beside it as x.png in Folder(),
    // which is where the last line looks.
    const fs::path escaping = CreateUniqueFileIn(cache);
    MakeFile(escaping, "123456");
    EXPECT_FALSE(CommitAdvertPicture(escaping, cache, L"../x.png", 6));
    EXPECT_FALSE(fs::exists(Folder() / "x.png"));
}

// The run of these tests under the preloaded refusal stands for a downloads
// folder that refuses the flag only while it does.
TEST_F(UpdateFiles, ThePreloadedRefusalIsInForce)
{
    if (!pwtest::UnderPreloadedRefusal())
        GTEST_SKIP() << "not run under the preloaded refusal of RENAME_NOREPLACE";
    EXPECT_EQ(pwtest::RenameNoReplaceAnswer(Folder()), EINVAL);
}

// On every kind of downloads folder: one that refuses renameat2's
// RENAME_NOREPLACE (NFS, some FUSE mounts), and one without hard links too.
TEST_F(UpdateFiles, TheInstallerIsSavedUnderAFreshNameAndNeverReplacesOne)
{
    for (const pwtest::NoReplaceSupport support : pwtest::kEveryNoReplaceSupport) {
        SCOPED_TRACE(pwtest::Describe(support));
        const pwtest::NoReplaceRefusal refusal(support);
        // A folder for each kind of support, since files left by an earlier pass would turn the
        // first name into PagewrightSetup(1).deb. The test does not create it beforehand.
        const fs::path downloads = Folder() / "Downloads" / std::to_string(static_cast<int>(support));
        const std::wstring url = L"http://127.0.0.1:9/files/PagewrightSetup.deb?x=1";
        const fs::path firstData = MakeFile(Folder() / "tmp" / "t1", "installer one");
        const SavedInstaller first = SaveDownloadedInstaller(firstData, downloads, url);
        ASSERT_TRUE(first.saved) << WStringToUtf8(first.error);
        EXPECT_EQ(first.path, downloads / "PagewrightSetup.deb");
        EXPECT_FALSE(fs::exists(firstData));

        const SavedInstaller second = SaveDownloadedInstaller(MakeFile(Folder() / "tmp" / "t2", "installer two"),
                                                              downloads, url);
        ASSERT_TRUE(second.saved);
        EXPECT_EQ(second.path, downloads / "PagewrightSetup(1).deb");
        EXPECT_EQ(Read(first.path), "installer one");
        EXPECT_EQ(Read(second.path), "installer two");
        for (const fs::path& saved : {first.path, second.path}) {
            struct stat info {};
            ASSERT_EQ(stat(saved.c_str(), &info), 0);
            // The mask includes the set-id and sticky bits, so the mode must be exactly 0644:
            // writable by the owner, readable by others, not executable.
            EXPECT_EQ(info.st_mode & 07777, 0644u);
        }

        // The escaped slash leaves no usable name in the address, so a fixed name without
        // extension is used and .bashrc does not reach the folder.
        const SavedInstaller unnamed = SaveDownloadedInstaller(MakeFile(Folder() / "tmp" / "t3", "three"), downloads,
                                                               L"https://a.example/get/..%2F.bashrc");
        ASSERT_TRUE(unnamed.saved);
        EXPECT_EQ(unnamed.path, downloads / "Pagewright-update");

        const SavedInstaller missing = SaveDownloadedInstaller(Folder() / "tmp" / "gone", downloads, url);
        EXPECT_FALSE(missing.saved);
        EXPECT_FALSE(missing.error.empty());
        EXPECT_TRUE(fs::is_empty(Folder() / "tmp")) << "each download left its temporary name";
    }
}

TEST(UpdateProgressTexts, SpeedTimeAndPercent)
{
    struct Case {
        int64_t total, length, speed;
        const wchar_t* speedText;
        const wchar_t* remaining;
        std::optional<int> percent;
    };
    // In the first row 1048576 of 4194304 bytes leave 3145728, which at 262144 a second take 12
    // seconds, and 25 percent are done. Kilobytes are rounded up, so 1 byte shows as 1 Kb and 5000
    // as 5. A zero speed or length gives Unknown, and a zero total or length gives no percentage,
    // unlike 1 byte, which gives a true 0. More bytes than announced stop at 0 seconds and 100
    // percent. The last row goes beyond 32 bits.
    const Case cases[] = {
        {1048576, 4194304, 262144, L"256 Kb / S", L"0 minitus 12 seconds (1024 Kb / 4096 Kb)", 25},
        {1048576, 4194304, 0, L"0 Kb / S", L"Unknown, (1024 Kb / 4096 Kb)", 25},
        {1048576, 0, 262144, L"256 Kb / S", L"Unknown, (1024 Kb / 0 Kb)", std::nullopt},
        {0, 4194304, 0, L"0 Kb / S", L"Unknown, (0 Kb / 4096 Kb)", std::nullopt},
        {1, 4194304, 1, L"1 Kb / S", L"69905 minitus 3 seconds (1 Kb / 4096 Kb)", 0},
        {5000, 4096, 100, L"1 Kb / S", L"0 minitus 0 seconds (5 Kb / 4 Kb)", 100},
        {int64_t{6} << 30, int64_t{8} << 30, int64_t{1} << 30, L"1048576 Kb / S",
         L"0 minitus 2 seconds (6291456 Kb / 8388608 Kb)", 75},
    };
    for (const Case& c : cases) {
        const DownloadProgressTexts texts = FormatDownloadProgress(c.total, c.length, c.speed);
        EXPECT_EQ(texts.speed, c.speedText);
        EXPECT_EQ(texts.remaining, c.remaining);
        EXPECT_EQ(texts.percent, c.percent) << c.total << " of " << c.length;
    }
}

}  // namespace

#include "tests/ui/support/UpdateGuard.h"
#include "ui/controls/RegistrySettings.h"
#include "update/UpdateSources.h"

#include <algorithm>

namespace {

TEST(UpdateSources, BuildVersionReservedHostAndTheUpdateUrlSetting)
{
    const std::wstring version = ProgramVersionText();
    EXPECT_TRUE(ParseProgramVersion(version));
    EXPECT_EQ(std::count(version.begin(), version.end(), L'.'), 3) << "four numbers";
    const std::wstring host = UpdateWebHost();
    // With a host shorter than eight characters the subtraction would wrap and substr would throw;
    // the size test before it prevents that.
    EXPECT_TRUE(host.size() > 8 && host.substr(host.size() - 8) == L".example") << "never a real host by default";
    WriteRegistrySetting(false, L"Update URL", L"", 0);
    EXPECT_EQ(ConfiguredUpdateAddress(), L"https://" + host + L"/xml/Pagewright_Win.xml");
    const std::wstring local = L"http://127.0.0.1:1/u.xml";
    WriteRegistrySetting(false, L"Update URL", local.c_str(), static_cast<int>(local.size()));
    EXPECT_EQ(ConfiguredUpdateAddress(), local);
    PointUpdateCheckAtNothing();
}

}  // namespace

/*
 * Stores settings through WriteRegistrySetting, reads them back with ReadRegistrySetting and looks
 * at the INI file that lies between the two. The fixture points XDG_CONFIG_HOME at a temporary
 * folder before a test body runs, so the paths built here and the code under test must agree on
 * that variable. The tests cover text that must survive unchanged, length limits, NUL padding,
 * absent values and folders that can't be written. A write reports failure through its bool
 * result, while a read has only the empty string to say that nothing was found.
 */
#include "ui/controls/RegistrySettings.h"

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets a configuration folder of its own.
class SettingsStore : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // getenv gives null for an unset variable, and a std::string must not be built from null.
        m_oldConfigHome = old ? old : "";
        setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
    }
    void TearDown() override
    {
        setenv("XDG_CONFIG_HOME", m_oldConfigHome.c_str(), 1);
    }

    std::filesystem::path ConfigHome() const { return std::filesystem::path(m_folder.path().toStdString()); }
    std::filesystem::path IniFile() const { return ConfigHome() / "Orvane" / "Pagewright.ini"; }

    std::string IniText() const
    {
        // Binary mode shows the bytes as they lie on disk, stray NULs included. A file that
        // doesn't exist yields an empty text.
        std::ifstream in(IniFile(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    // Removes the folder and its contents when the fixture object is destroyed, which GoogleTest
    // does after TearDown, so the variable has stopped pointing here by then.
    QTemporaryDir m_folder;
    std::string m_oldConfigHome;
};

std::wstring Repeat(wchar_t c, int n)
{
    // n must not be negative: the cast would turn it into an enormous length.
    return std::wstring(static_cast<size_t>(n), c);
}

// One write and the text a later read must give. Both buffer and count go to the write as they
// are, and the expected text ends at the count or at the first NUL, whichever comes first:
// "ShowHide" with count 4 gives "Show".
struct RoundTrip {
    const char* what;
    std::wstring name;
    std::wstring buffer;  // may hold NULs: the callers' fixed buffers
    int count;
    std::wstring expected;
};

TEST_F(SettingsStore, ValuesReadBackAsTheCallersStoredThem)
{
    // The cases run in order against one store, so a name used twice is overwritten. "Show FAQ"
    // holds 260 characters when the 261-character case arrives, and the read must then give an
    // empty text, not the older value. OutputDir has the higher limit of 4096.
    const RoundTrip cases[] = {
        {"flag from a zero-filled 4-character buffer", L"Show FAQ", std::wstring(L"NO\0\0", 4), 4, L"NO"},
        {"ShowEncryptedTip from a 10-character buffer", L"ShowEncryptedTip", std::wstring(L"NO\0\0\0\0\0\0\0\0", 10),
         10, L"NO"},
        {"a string with its own length", L"Skip Version", L"5.3.1.0", 7, L"5.3.1.0"},
        {"a count shorter than the text", L"Show Advertise", L"ShowHide", 4, L"Show"},
        {"260 characters, the limit", L"Show FAQ", Repeat(L'a', 260), 260, Repeat(L'a', 260)},
        {"261 characters read as not set", L"Show FAQ", Repeat(L'a', 261), 261, L""},
        {"an output folder of 300 characters", L"OutputDir", L"/" + Repeat(L'd', 299), 300, L"/" + Repeat(L'd', 299)},
        {"an output folder of 4096 characters", L"OutputDir", L"/" + Repeat(L'd', 4095), 4096,
         L"/" + Repeat(L'd', 4095)},
        {"an output folder in a 4096-character zero-filled buffer", L"OutputDir",
         L"/home/u/Documents/Orvane Pagewright" + std::wstring(4096 - 35, L'\0'), 4096,
         L"/home/u/Documents/Orvane Pagewright"},
        {"an output folder longer than 4096 characters", L"OutputDir", Repeat(L'd', 4097), 4097, L""},
        {"commas", L"OutputDir", L"/home/u/a, b,c", 14, L"/home/u/a, b,c"},
        {"blanks at both ends", L"Advertise URL", L"  padded  ", 10, L"  padded  "},
        {"INI syntax in the text", L"Advertise URL", L"x=1;[General]#\"q\"\\n", 20, L"x=1;[General]#\"q\"\\n"},
        {"a leading @", L"Advertise Image", L"@Variant(x)", 11, L"@Variant(x)"},
        {"non-ASCII text", L"OutputDir", L"/home/ü/Документы/文档", 22, L"/home/ü/Документы/文档"},
        {"an empty text", L"Skip Version", L"", 0, L""},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds for the over-long cases too: the write succeeds, and only the read treats the
        // value as not set.
        ASSERT_TRUE(WriteRegistrySetting(false, c.name, c.buffer.data(), c.count));
        EXPECT_EQ(ReadRegistrySetting(c.name, false), c.expected);
        EXPECT_EQ(IniText().find('\0'), std::string::npos) << "NUL padding reached the file";
    }
}

TEST_F(SettingsStore, FirstWriteCreatesTheFileWithTheValueNames)
{
    ASSERT_FALSE(std::filesystem::exists(IniFile()));
    const wchar_t method[4] = {L'2', 0, 0, 0};
    ASSERT_TRUE(WriteRegistrySetting(true, L"Table Detect Method", method, 4));
    // The whole file is compared: the spaces in the name are escaped as %20, and the three NULs
    // after the digit are dropped.
    EXPECT_EQ(IniText(), "[General]\nTable%20Detect%20Method=2\n");
    EXPECT_EQ(ReadRegistrySetting(L"Table Detect Method", true), L"2");

    const wchar_t other[4] = {L'1', 0, 0, 0};
    ASSERT_TRUE(WriteRegistrySetting(false, L"Table Detect Method", other, 4));
    EXPECT_EQ(ReadRegistrySetting(L"Table Detect Method", false), L"1") << "a second write replaces the value";
}

TEST_F(SettingsStore, MissingValuesReadEmptyAndLeaveNoFile)
{
    EXPECT_EQ(ReadRegistrySetting(L"OutputDir", false), L"");
    // Looks for the folder, not just the file, because an empty folder would also be a trace left
    // by reading.
    EXPECT_FALSE(std::filesystem::exists(ConfigHome() / "Orvane")) << "a read created the settings folder";

    const wchar_t flag[4] = {L'0', 0, 0, 0};
    ASSERT_TRUE(WriteRegistrySetting(false, L"Show Modify Tips", flag, 4));
    EXPECT_EQ(ReadRegistrySetting(L"Show FAQ", false), L"") << "another value of an existing file";
}

TEST_F(SettingsStore, WriteReportsAFolderThatCannotBeMade)
{
    const wchar_t flag[4] = {L'N', L'O', 0, 0};
    // A file where the settings folder should be stops even the superuser.
    { std::ofstream(ConfigHome() / "Orvane") << "not a folder"; }
    // With a plain file named Orvane in the way, no directory of that name can be created, so the
    // INI file has nowhere to go.
    EXPECT_FALSE(WriteRegistrySetting(false, L"Show FAQ", flag, 4));
    EXPECT_EQ(ReadRegistrySetting(L"Show FAQ", false), L"");
}

TEST_F(SettingsStore, WriteReportsAReadOnlyFolder)
{
    const wchar_t flag[4] = {L'N', L'O', 0, 0};
    if (geteuid() == 0)
        GTEST_SKIP() << "the read-only folder case needs an ordinary user: root writes anyway";
    std::filesystem::create_directory(ConfigHome() / "Orvane");
    // Without write permission on the folder, an ordinary user can't create a file in it.
    chmod((ConfigHome() / "Orvane").c_str(), 0555);
    EXPECT_FALSE(WriteRegistrySetting(false, L"Show FAQ", flag, 4));
    chmod((ConfigHome() / "Orvane").c_str(), 0755);
}

TEST(SettingsStoreProbe, NoSecondSettingsView)
{
    EXPECT_FALSE(IsRunningUnderWow64());
}

}  // namespace

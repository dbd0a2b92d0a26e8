// The window's settings without the window: stored choices in a private
// configuration folder, and the option dialogs answered by the test.
#include "app/SettingsController.h"
#include "batch/ConversionJob.h"
#include "batch/DocumentList.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/controls/RegistrySettings.h"
#include "ui/dialogs/EPUBOptionDlg.h"
#include "ui/dialogs/ExcelOptionDlg.h"
#include "ui/dialogs/ImageOptionDlg.h"
#include "ui/dialogs/OCROptionDlg.h"
#include "ui/dialogs/TextOptionDlg.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Checks how CSettingsController reads, writes and applies settings, using a settings store the
// tests seed themselves and a list of three documents that Fill rebuilds. Stored choices are
// tested by writing text under a name and calling the matching reader. Option dialogs are modal,
// so AnswerDialog queues a callback before it makes the blocking call, and the callback fills in
// the dialog's members and ends it from inside the dialog's own event loop. The tests then look at
// the documents to see which of them took the values.
void Store(const wchar_t* name, const std::wstring& value)
{
    WriteRegistrySetting(false, name, value.c_str(), static_cast<int>(value.size()));
}

// Runs `call`, answering the dialog it opens with `answer`; how many dialogs
// were answered (none when the call opened none).
int AnswerDialog(const std::function<void()>& call, const std::function<void(QDialog&)>& answer)
{
    // Shared by pointer because the callback may still be pending when the final wait times out
    // and this function returns; its copy keeps the state alive.
    struct State {
        bool returned = false;
        bool looked = false;
        int answered = 0;
    };
    auto state = std::make_shared<State>();
    QTimer::singleShot(0, [state, answer] {
        // Two ways out: a modal window is up, or the call has already returned without one. In the
        // second case the timer first fires during the wait at the end, finds `returned` set, and
        // the count stays 0.
        const bool up = QTest::qWaitFor([state] { return state->returned || QApplication::activeModalWidget(); }, 120000);
        // Set before the answer and on a timeout too, so the wait at the end is released on each
        // path.
        state->looked = true;
        if (!up)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++state->answered;
            answer(*dialog);
        }
    });
    // Blocks for as long as a dialog is open. The timer must be queued before this, as nothing
    // after it runs until the dialog is answered.
    call();
    state->returned = true;
    EXPECT_TRUE(QTest::qWaitFor([state] { return state->looked; }, 120000));
    return state->answered;
}

// gtest constructs the members before SetUp runs, so the controller starts with an empty list and
// sees the documents that Fill adds later.
class SettingsControllerTest : public PrivateSettings {
protected:
    void SetUp() override
    {
        PrivateSettings::SetUp();
        Fill(FORMAT_DOCX);
    }
    // Three documents of this format, with the options they start with.
    void Fill(int format)
    {
        // Emptying first keeps the indexes 1 to 3 unique when a test fills the list again.
        documents.RemoveAll();
        for (int index = 1; index <= 3; ++index) {
            auto item = std::make_unique<CDocumentItem>(2);
            item->index = index;
            item->format = format;
            documents.Append(std::move(item));
        }
    }
    // Looks up the number Fill assigned, not a position counted from zero; the result is
    // dereferenced unchecked, so ask only for 1 to 3.
    CDocumentItem& Item(int index) { return *documents.FindByIndex(index); }

    QWidget parent;
    CDocumentList documents;
    // Declared last because it is built from the two members above: it is constructed after them
    // and destroyed before them.
    CSettingsController settings{documents, parent};
};

TEST_F(SettingsControllerTest, StoredChoicesReadAsStoredAndTheirDefaultsWhenAbsent)
{
    // The defaults have to be read before anything is stored. This first read also writes the
    // default back, which the next line checks.
    EXPECT_EQ(settings.ReadTableDetectMethod(), 2);
    EXPECT_EQ(ReadRegistrySetting(L"Table Detect Method", false), L"2") << "the default is stored";
    EXPECT_EQ(settings.PageThreads(), 0) << "every core";
    EXPECT_TRUE(settings.ShouldShowModifyTips());
    EXPECT_TRUE(settings.ShowEncryptedTip());
    EXPECT_TRUE(settings.FaqStillToShow());
    EXPECT_EQ(ReadRegistrySetting(L"Page Threads", false), L"") << "never written by the program";

    struct Case {
        const wchar_t* name;
        const wchar_t* stored;
        std::function<int()> read;
        int expected;
    };
    // Leading digits count and the rest is ignored, so "3 (borders)" reads as 3, while "many" has
    // none and gives 0, the same as an absent value.
    const Case cases[] = {
        {L"Table Detect Method", L"1", [&] { return settings.ReadTableDetectMethod(); }, 1},
        {L"Table Detect Method", L"3 (borders)", [&] { return settings.ReadTableDetectMethod(); }, 3},
        {L"Page Threads", L"4", [&] { return settings.PageThreads(); }, 4},
        {L"Page Threads", L"many", [&] { return settings.PageThreads(); }, 0},
        {L"Show Modify Tips", L"0", [&] { return int(settings.ShouldShowModifyTips()); }, 0},
        {L"Show Modify Tips", L"1", [&] { return int(settings.ShouldShowModifyTips()); }, 1},
        {L"ShowEncryptedTip", L"YES", [&] { return int(settings.ShowEncryptedTip()); }, 1},
        {L"ShowEncryptedTip", L"NO", [&] { return int(settings.ShowEncryptedTip()); }, 0},
        {L"Show FAQ", L"NO", [&] { return int(settings.FaqStillToShow()); }, 0},
    };
    for (const Case& c : cases) {
        // One controller serves all rows, so a row passes only if the value is looked up again on
        // each call: the table method read as 2 above must now read as 1, then 3.
        Store(c.name, c.stored);
        EXPECT_EQ(c.read(), c.expected) << QString::fromWCharArray(c.name).toStdString() << " = "
                                        << QString::fromWCharArray(c.stored).toStdString();
    }
}

TEST_F(SettingsControllerTest, TheTableMethodIsWrittenAsDecimalTextAndReadBack)
{
    // 12 shows that the whole number is written, as the text "12"; a single digit would not tell.
    for (int method : {1, 2, 12}) {
        settings.WriteTableDetectMethod(method);
        EXPECT_EQ(ReadRegistrySetting(L"Table Detect Method", false), std::to_wstring(method));
        EXPECT_EQ(settings.ReadTableDetectMethod(), method);
    }
}

TEST_F(SettingsControllerTest, ChoicesMadeAreKeptForTheNextRun)
{
    settings.SetOutputFolder(QStringLiteral("/some/where/out"));
    settings.NeverShowEncryptedTip();
    settings.MarkFaqShown();
    // The first controller is still alive here, so the choices must have been stored when they
    // were made, not on destruction.
    CSettingsController next(documents, parent);
    EXPECT_EQ(next.OutputFolder(), QStringLiteral("/some/where/out"));
    EXPECT_FALSE(next.ShowEncryptedTip());
    EXPECT_FALSE(next.FaqStillToShow());
}

TEST_F(SettingsControllerTest, FormatOptionsReachTheDocumentOrEveryDocument)
{
    // These values must differ from a fresh document's, or `took` could not tell an untouched
    // document from one that was given them.
    const ExcelOptions sheet{1, 1, 1, 0};
    const ExcelOptions csv{2, 0, 1, 1};
    const EpubOptions epub{0, 1, 0};
    struct Case {
        const char* name;
        int format;
        std::function<void(QDialog&)> answer;
        std::function<bool(const CDocumentItem&)> took;  // the answer's values are the document's
        bool accepted;
        bool everyDocument;
        // What RunFormatOptions returns: a value only for an accepted spreadsheet or CSV dialog,
        // and nullopt when cancelled or for the other formats.
        std::optional<bool> borders;
    };
    const Case cases[] = {
        {"xlsx for all",
         FORMAT_XLSX,
         [&](QDialog& d) {
             // A cast to a reference throws if another kind of dialog came up, where a pointer
             // cast would give null.
             auto& dialog = dynamic_cast<CExcelOptionDlg&>(d);
             EXPECT_EQ(dialog.m_csvMode, 0);
             dialog.m_options = sheet;
             dialog.m_applyToAll = 1;
             // The qualified name skips any override of accept in the dialog's class, so the
             // members go back exactly as set here.
             dialog.QDialog::accept();
         },
         [&](const CDocumentItem& item) { return item.xlsxOptions == sheet && item.csvOptions.oneSheet == 0; },
         true,
         true,
         true},
        {"csv for one",
         FORMAT_CSV,
         [&](QDialog& d) {
             auto& dialog = dynamic_cast<CExcelOptionDlg&>(d);
             // Both spreadsheet formats use the same dialog class; the mode tells them apart, and
             // each must leave the other's options alone.
             EXPECT_EQ(dialog.m_csvMode, 1);
             dialog.m_options = csv;
             dialog.m_applyToAll = 0;
             dialog.QDialog::accept();
         },
         [&](const CDocumentItem& item) { return item.csvOptions == csv && item.xlsxOptions.oneSheet == 0; },
         true,
         false,
         false},
        {"xlsx cancelled",
         FORMAT_XLSX,
         [&](QDialog& d) {
             // Changed before the reject on purpose: options copied from a cancelled dialog would
             // make `took` true and fail the row.
             dynamic_cast<CExcelOptionDlg&>(d).m_options = sheet;
             d.reject();
         },
         [&](const CDocumentItem& item) { return item.xlsxOptions == sheet; },
         false,
         false,
         std::nullopt},
        {"text for all",
         FORMAT_TXT,
         [](QDialog& d) {
             auto& dialog = dynamic_cast<CTextOptionDlg&>(d);
             dialog.m_showPageNumber = 1;
             dialog.m_applyToAll = 1;
             dialog.QDialog::accept();
         },
         [](const CDocumentItem& item) { return item.txtPageNumbers == 1; },
         true,
         true,
         std::nullopt},
        {"epub for one",
         FORMAT_EPUB,
         [&](QDialog& d) {
             auto& dialog = dynamic_cast<EPUBOptionDlg&>(d);
             dialog.m_blankLineBetweenParagraphs = epub.blankLineBetweenParagraphs;
             dialog.m_keepImages = epub.keepImages;
             dialog.m_tablesAsImages = epub.tablesAsImages;
             dialog.m_applyToAll = 0;
             dialog.QDialog::accept();
         },
         [&](const CDocumentItem& item) { return item.epubOptions == epub; },
         true,
         false,
         std::nullopt},
        {"images for all",
         FORMAT_IMAGE,
         [](QDialog& d) {
             auto& dialog = dynamic_cast<CImageOptionDlg&>(d);
             dialog.m_resolution = 300;
             dialog.m_applyToAll = 1;
             dialog.QDialog::accept();
         },
         [](const CDocumentItem& item) { return item.imageResolution == 300; },
         true,
         true,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New documents for each row, so that values an earlier "for all" row spread cannot
        // satisfy this one.
        Fill(c.format);
        std::optional<bool> borders;
        EXPECT_EQ(AnswerDialog([&] { borders = settings.RunFormatOptions(Item(1)); }, c.answer), 1);
        EXPECT_EQ(borders, c.borders);
        EXPECT_EQ(c.took(Item(1)), c.accepted);
        for (int index : {2, 3})
            EXPECT_EQ(c.took(Item(index)), c.everyDocument) << index;
    }

    // A format with no options opens no dialog.
    Item(1).format = FORMAT_DOCX;
    // Starts with a value, so nullopt afterwards can only come from the call.
    std::optional<bool> borders = false;
    // The reject is there only to close a dialog that should not open; the count would then be 1
    // instead of the test hanging.
    EXPECT_EQ(AnswerDialog([&] { borders = settings.RunFormatOptions(Item(1)); }, [](QDialog& d) { d.reject(); }), 0);
    EXPECT_EQ(borders, std::nullopt);
}

TEST_F(SettingsControllerTest, OcrOptionsRememberApplyToAllForTheNextDialog)
{
    Item(2).format = FORMAT_IMAGE;
    // Neither 0 nor 1, so it cannot pass for something a dialog offered.
    int offered = -1;
    auto answer = [&offered](int applyToAll) {
        // `applyToAll` is captured by value because this function outlives the outer call's
        // parameter.
        return [&offered, applyToAll](QDialog& d) {
            auto& dialog = dynamic_cast<OCROptionDlg&>(d);
            // Read before it is overwritten below, as this is the choice the controller put into
            // the dialog.
            offered = dialog.m_applyToAll;
            dialog.m_ocrOn = 1;
            dialog.m_languageIndex = 4;
            dialog.m_applyToAll = applyToAll;
            dialog.QDialog::accept();
        };
    };
    ASSERT_EQ(AnswerDialog([&] { EXPECT_TRUE(settings.RunOcrOptions(Item(1))); }, answer(0)), 1);
    EXPECT_EQ(offered, 1) << "for all, the first time";
    EXPECT_EQ(Item(1).ocr, 1);
    EXPECT_EQ(Item(1).ocrLanguageIndex, 4);
    EXPECT_EQ(Item(3).ocr, 0);

    // The first dialog was accepted with 0, so this one must offer 0. Accepting with 1 now reaches
    // every document but the image one.
    ASSERT_EQ(AnswerDialog([&] { EXPECT_TRUE(settings.RunOcrOptions(Item(3))); }, answer(1)), 1);
    EXPECT_EQ(offered, 0) << "as chosen the last time";
    EXPECT_EQ(Item(3).ocr, 1);
    EXPECT_EQ(Item(2).ocr, 0) << "image output takes no OCR";

    // Image output has no OCR dialog.
    EXPECT_EQ(AnswerDialog([&] { EXPECT_FALSE(settings.RunOcrOptions(Item(2))); }, [](QDialog& d) { d.reject(); }),
              0);
}

}  // namespace

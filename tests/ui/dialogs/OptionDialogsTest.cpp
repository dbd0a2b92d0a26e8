#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/controls/HyperLink.h"
#include "ui/controls/RegistrySettings.h"
#include "ui/dialogs/EPUBOptionDlg.h"
#include "ui/dialogs/ExcelOptionDlg.h"
#include "ui/dialogs/ImageOptionDlg.h"
#include "ui/dialogs/MakerLinks.h"
#include "ui/dialogs/OCROptionDlg.h"
#include "ui/dialogs/TextOptionDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QToolTip>
#include <functional>
#include <vector>

namespace {

class SpreadsheetDialog : public PrivateSettings {};

bool Checked(const QWidget* dialog, int id)
{
    return ControlById<QAbstractButton>(dialog, id)->isChecked();
}

TEST_F(SpreadsheetDialog, OpensInTheLookOfItsMode)
{
    struct Case {
        int csvMode;
        const char* caption;
        bool formatGroupShown;
        const char* applyText;
    };
    const Case cases[] = {
        {0, "Excel Option", true, "Apply to all files(Convert to Excel Only)"},
        {1, "CSV Option", false, "Apply to all files(Convert to CSV Only)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        CExcelOptionDlg dialog;
        dialog.m_csvMode = c.csvMode;
        dialog.m_applyToAll = 0;  // the box is ticked whatever the member held
        dialog.open();
        EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(c.caption));
        EXPECT_EQ(dialog.size(), QSize(404, 405));
        for (int id : {1096, 1056, 1057})
            EXPECT_EQ(ControlById<QWidget>(&dialog, id)->isVisible(), c.formatGroupShown) << id;
        EXPECT_EQ(ControlById<QCheckBox>(&dialog, 1058)->text(), QString::fromLatin1(c.applyText));
        EXPECT_TRUE(Checked(&dialog, 1058));
        dialog.reject();
    }
}

// Every fixed text of the option dialogs, as the program has always written it (the odd spellings and
// the missing spaces before the brackets included); a "correction" here would change what users know.
QStringList FixedTexts(const QWidget* dialog)
{
    QStringList texts;
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        texts << button->text();
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

TEST(OptionDialogs, ShowTheirFixedTextsLetterForLetter)
{
    CExcelOptionDlg excel;
    excel.m_csvMode = 0;
    CExcelOptionDlg csv;
    csv.m_csvMode = 1;
    EPUBOptionDlg epub;
    CImageOptionDlg image;
    CTextOptionDlg text;
    struct Case {
        QDialog* dialog;
        std::vector<const char*> texts;
    };
    const Case cases[] = {
        {&excel,
         {"Detect table base on table borders", "Detect table base on data structures",
          "Recommeded for table with enough borders for detecting tables",
          "Recommended for table with no borders, or table was not detected by option above",
          "Apply to all files(Convert to Excel Only)"}},
        {&csv, {"Detect table base on table borders", "Apply to all files(Convert to CSV Only)"}},
        {&epub, {"Apply to all files(Convert to EPUB Only)", "Keep images in EPUB"}},
        {&image, {"Apply to all files(Convert to images only)", "Image size:"}},
        {&text, {"Apply to all files (Convert to text only)", "Show Page Number"}},
    };
    for (const Case& c : cases) {
        c.dialog->open();
        const QStringList shown = FixedTexts(c.dialog);
        for (const char* expected : c.texts)
            EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << c.dialog->windowTitle().toStdString()
                                                                     << ": " << expected;
        c.dialog->reject();
    }
}

TEST_F(SpreadsheetDialog, TicksTheRadioOfEachOption)
{
    struct Case {
        ExcelOptions options;
        std::vector<int> ticked;
    };
    const Case cases[] = {
        {{TABLE_DETECT_BORDERS, 0, 0, 0}, {1149, 1151, 1053, 1057}},
        {{TABLE_DETECT_STRUCTURE, 1, 1, 1}, {1150, 1152, 1052, 1056}},
        {{0, 0, 1, 0}, {1150, 1151, 1053, 1056}},  // any other method means structure
    };
    for (const Case& c : cases) {
        CExcelOptionDlg dialog;
        dialog.m_options = c.options;
        dialog.open();
        for (int id : c.ticked)
            EXPECT_TRUE(Checked(&dialog, id)) << "method " << c.options.tableDetectMethod << ", radio " << id;
        dialog.reject();
    }
}

TEST_F(SpreadsheetDialog, OkSetsTheMembersAndStoresTheMethodInBothModes)
{
    for (int csvMode : {0, 1}) {
        SCOPED_TRACE(csvMode);
        CExcelOptionDlg dialog;
        dialog.m_csvMode = csvMode;
        dialog.m_applyToAll = 0;
        dialog.m_options = {TABLE_DETECT_BORDERS, 0, 1, 0};
        dialog.open();
        for (int id : {1150, 1152, 1052})
            ClickControl(ControlById<QWidget>(&dialog, id));
        // Without a default button Enter is the OK command, as the OK button is.
        if (csvMode == 0) {
            ClickControl(ControlById<QWidget>(&dialog, 1057));
            ClickControl(ControlById<QWidget>(&dialog, 1));
        } else {
            QTest::keyClick(&dialog, Qt::Key_Return);
        }

        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
        // CSV mode hides the format radios, which keep the value they were given.
        const ExcelOptions expected{TABLE_DETECT_STRUCTURE, 1, static_cast<unsigned char>(csvMode ? 1 : 0), 1};
        EXPECT_EQ(dialog.m_options, expected);
        EXPECT_EQ(dialog.m_applyToAll, 1);
        EXPECT_EQ(ReadRegistrySetting(L"Table Detect Method", false), L"2");
        EXPECT_NE(IniText().find("Table%20Detect%20Method=2"), std::string::npos) << IniText();
    }
}

TEST_F(SpreadsheetDialog, BordersMethodIsStoredAsOne)
{
    CExcelOptionDlg dialog;
    dialog.m_options.tableDetectMethod = TABLE_DETECT_STRUCTURE;
    dialog.open();
    ClickControl(ControlById<QWidget>(&dialog, 1149));
    ClickControl(ControlById<QWidget>(&dialog, 1));
    EXPECT_EQ(dialog.m_options.tableDetectMethod, TABLE_DETECT_BORDERS);
    EXPECT_EQ(ReadRegistrySetting(L"Table Detect Method", false), L"1");
}

TEST_F(SpreadsheetDialog, EveryOtherWayOutChangesNothingAndWritesNothing)
{
    const std::function<void(CExcelOptionDlg&)> ways[] = {
        [](CExcelOptionDlg& d) { ClickControl(ControlById<QWidget>(&d, 2)); },
        [](CExcelOptionDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](CExcelOptionDlg& d) { d.close(); },
    };
    for (const auto& leave : ways) {
        CExcelOptionDlg dialog;
        const ExcelOptions given{TABLE_DETECT_BORDERS, 0, 0, 0};
        dialog.m_options = given;
        dialog.m_applyToAll = 0;
        dialog.open();
        for (int id : {1150, 1152, 1052, 1056, 1058})
            ClickControl(ControlById<QWidget>(&dialog, id));
        leave(dialog);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.m_options, given);
        EXPECT_EQ(dialog.m_applyToAll, 0);
        EXPECT_FALSE(std::filesystem::exists(IniFile()));
    }
}

TEST(EpubDialog, BoxesFollowTheFlagsAndOkStoresEachBox)
{
    struct Flags {
        unsigned char blank, images, tables;
    };
    const Flags cases[] = {{1, 1, 1}, {0, 0, 0}, {1, 0, 1}, {0, 1, 0}};
    for (const Flags& f : cases) {
        EPUBOptionDlg dialog;
        dialog.m_blankLineBetweenParagraphs = f.blank;
        dialog.m_keepImages = f.images;
        dialog.m_tablesAsImages = f.tables;
        dialog.m_applyToAll = 0;
        dialog.open();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dialog"));
        EXPECT_EQ(dialog.size(), QSize(438, 242));
        EXPECT_EQ(Checked(&dialog, 1178), f.blank == 1);
        EXPECT_EQ(Checked(&dialog, 1179), f.images == 1);
        EXPECT_EQ(Checked(&dialog, 1180), f.tables == 1);
        EXPECT_TRUE(Checked(&dialog, 1058));

        // Turn every box over, the apply-to-all box included, and take OK.
        for (int id : {1178, 1179, 1180, 1058})
            ClickControl(ControlById<QWidget>(&dialog, id));
        ClickControl(ControlById<QWidget>(&dialog, 1));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.m_blankLineBetweenParagraphs, f.blank ? 0 : 1);
        EXPECT_EQ(dialog.m_keepImages, f.images ? 0 : 1);
        EXPECT_EQ(dialog.m_tablesAsImages, f.tables ? 0 : 1);
        EXPECT_EQ(dialog.m_applyToAll, 0);
    }
}

TEST(EpubDialog, CancelKeepsTheFlags)
{
    EPUBOptionDlg dialog;
    dialog.open();
    ClickControl(ControlById<QWidget>(&dialog, 1178));
    ClickControl(ControlById<QWidget>(&dialog, 2));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.m_blankLineBetweenParagraphs, 1);
}

int ImageDialogRoundTrip(int dpi, int setPercent = 0)
{
    CImageOptionDlg dialog;
    dialog.m_resolution = dpi;
    dialog.open();
    if (setPercent)
        ControlById<QSlider>(&dialog, 1097)->setValue(setPercent);
    ClickControl(ControlById<QWidget>(&dialog, 1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    return dialog.m_resolution;
}

TEST(ImageDialog, OpensAtTheResolutionInPercentOf96Dpi)
{
    struct Case {
        int dpi;
        int percent;
    };
    const Case cases[] = {{96, 100}, {48, 50}, {384, 400}, {128, 133}, {127, 132}, {300, 312}, {20, 50}, {1000, 400}};
    for (const Case& c : cases) {
        CImageOptionDlg dialog;
        dialog.m_resolution = c.dpi;
        dialog.m_applyToAll = 0;
        dialog.open();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Image Option"));
        EXPECT_EQ(dialog.size(), QSize(321, 137));
        EXPECT_EQ(ControlById<QSlider>(&dialog, 1097)->value(), c.percent) << c.dpi;
        EXPECT_EQ(ControlById<QLabel>(&dialog, 1100)->text(), QString::number(c.percent) + "%") << c.dpi;
        EXPECT_TRUE(Checked(&dialog, 1098));
        dialog.reject();
    }
}

TEST(ImageDialog, OkStoresThePercentAsDpiTruncated)
{
    struct Case {
        int percent;
        int dpi;
        int reopened;  // the percentage the stored resolution opens at
    };
    const Case cases[] = {{50, 48, 50},    {400, 384, 400}, {100, 96, 100}, {133, 127, 132},
                          {132, 126, 131}, {250, 240, 250}, {101, 96, 100}, {99, 95, 98}};
    for (const Case& c : cases) {
        const int stored = ImageDialogRoundTrip(96, c.percent);
        EXPECT_EQ(stored, c.dpi) << c.percent << "%";
        CImageOptionDlg again;
        again.m_resolution = stored;
        again.open();
        EXPECT_EQ(ControlById<QSlider>(&again, 1097)->value(), c.reopened) << c.percent << "%";
        again.reject();
    }
}

TEST(ImageDialog, OkWithoutTouchingTheSliderKeepsTheResolutionsOfWholePercentages)
{
    // A resolution of a whole percentage of 96 dpi goes both ways unchanged;
    // any other one opens at the percentage below and OK stores less.
    for (int dpi = 48; dpi <= 384; dpi += 24)
        EXPECT_EQ(ImageDialogRoundTrip(dpi), dpi);
    EXPECT_EQ(ImageDialogRoundTrip(127), 126);
    EXPECT_EQ(ImageDialogRoundTrip(300), 299);
}

TEST(ImageDialog, PercentageFollowsTheSliderAtOnce)
{
    CImageOptionDlg dialog;
    dialog.open();
    auto* slider = ControlById<QSlider>(&dialog, 1097);
    auto* text = ControlById<QLabel>(&dialog, 1100);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(text->text(), QStringLiteral("101%"));
    QTest::keyClick(slider, Qt::Key_End);
    EXPECT_EQ(text->text(), QStringLiteral("400%"));
    slider->setValue(77);
    EXPECT_EQ(text->text(), QStringLiteral("77%"));
    EXPECT_EQ(slider->orientation(), Qt::Horizontal);
    EXPECT_EQ(slider->tickPosition(), QSlider::NoTicks);
    ClickControl(ControlById<QWidget>(&dialog, 2));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.m_resolution, 96);
}

TEST(ImageDialog, EnterAfterMovingTheSliderKeepsTheChange)
{
    CImageOptionDlg dialog;
    dialog.m_resolution = 96;
    dialog.open();
    auto* slider = ControlById<QSlider>(&dialog, 1097);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_End);
    QTest::keyClick(slider, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_resolution, 384);
}

TEST(ImageDialog, DraggingTheThumbShowsItsValueInATip)
{
    CImageOptionDlg dialog;
    dialog.open();
    auto* slider = ControlById<QSlider>(&dialog, 1097);
    slider->setSliderDown(true);
    slider->setSliderPosition(180);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QStringLiteral("180"));
    EXPECT_EQ(ControlById<QLabel>(&dialog, 1100)->text(), QStringLiteral("180%"));
    slider->setSliderDown(false);
    QToolTip::hideText();
    dialog.reject();
}

TEST(TextDialog, MembersFollowTheClicksAndCancelLeavesTheRecord)
{
    int recordPageNumbers = 0;  // what the caller keeps
    CTextOptionDlg dialog;
    dialog.m_showPageNumber = recordPageNumbers;
    dialog.m_applyToAll = 0;
    dialog.open();
    EXPECT_EQ(dialog.size(), QSize(257, 130));
    EXPECT_FALSE(Checked(&dialog, 1115));
    EXPECT_FALSE(Checked(&dialog, 1116));
    ClickControl(ControlById<QWidget>(&dialog, 1115));
    EXPECT_EQ(dialog.m_showPageNumber, 1);
    ClickControl(ControlById<QWidget>(&dialog, 2));
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    if (dialog.result() == QDialog::Accepted)
        recordPageNumbers = dialog.m_showPageNumber;
    EXPECT_EQ(recordPageNumbers, 0);
}

TEST(TextDialog, OkReturnsTheTickedBoxes)
{
    CTextOptionDlg dialog;
    dialog.m_showPageNumber = 1;
    dialog.open();
    EXPECT_TRUE(Checked(&dialog, 1115));
    EXPECT_TRUE(Checked(&dialog, 1116));
    ClickControl(ControlById<QWidget>(&dialog, 1115));
    ClickControl(ControlById<QWidget>(&dialog, 1116));
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_showPageNumber, 0);
    EXPECT_EQ(dialog.m_applyToAll, 0);
}

TEST(OcrDialog, ListsTheTenLanguagesInTheirOrder)
{
    OCROptionDlg dialog;
    dialog.m_ocrOn = 1;
    dialog.m_languageIndex = 7;
    dialog.open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("OCR Option"));
    EXPECT_EQ(dialog.size(), QSize(459, 297));
    auto* list = ControlById<QComboBox>(&dialog, 1103);
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names.append(list->itemText(i));
    EXPECT_EQ(names, QStringList({"Dutch", "English", "French", "German", "Italian", "Polish", "Portuguese", "Russian",
                                  "Spanish", "Swedish"}));
    EXPECT_EQ(list->currentIndex(), 7);
    EXPECT_TRUE(list->isEnabled());
    dialog.reject();
}

TEST(OcrDialog, UntickingOcrGreysTheListButKeepsItsSelection)
{
    OCROptionDlg dialog;
    dialog.m_ocrOn = 1;
    dialog.m_applyToAll = 0;
    dialog.m_languageIndex = 1;
    dialog.open();
    auto* list = ControlById<QComboBox>(&dialog, 1103);
    EXPECT_FALSE(Checked(&dialog, 1102));
    QTest::keyClick(list, Qt::Key_Down);  // English -> French
    EXPECT_EQ(dialog.m_languageIndex, 2);
    ClickControl(ControlById<QWidget>(&dialog, 1101));
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(list->currentIndex(), 2);
    ClickControl(ControlById<QWidget>(&dialog, 1102));
    ClickControl(ControlById<QWidget>(&dialog, 1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.m_ocrOn, 0);
    EXPECT_EQ(dialog.m_languageIndex, 2);
    EXPECT_EQ(dialog.m_applyToAll, 1);
}

TEST(OcrDialog, TickingOcrEnablesTheList)
{
    OCROptionDlg dialog;
    dialog.m_ocrOn = 0;
    dialog.open();
    auto* list = ControlById<QComboBox>(&dialog, 1103);
    EXPECT_FALSE(list->isEnabled());
    EXPECT_EQ(list->currentIndex(), 1);
    ClickControl(ControlById<QWidget>(&dialog, 1101));
    EXPECT_TRUE(list->isEnabled());
    EXPECT_EQ(dialog.m_ocrOn, 1);
    dialog.reject();
}

TEST(OcrDialog, LearnMoreOpensThePageOnTheMakersSite)
{
    LinkCatcher links;
    OCROptionDlg dialog;
    dialog.open();
    auto* link = ControlById<HyperLink>(&dialog, 1110);
    EXPECT_EQ(link->LinkText(), QStringLiteral("Learn More..."));
    ClickControl(link);
    EXPECT_EQ(links.opened,
              QStringList("https://" + MakerWebHost() + "/knowledge-base/improve-ocr-accuracy-for-windows.html"));
    dialog.reject();
}

}  // namespace

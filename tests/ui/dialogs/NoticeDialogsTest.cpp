/*
 * Drives the notice, password, FAQ and about dialogs as a user would and checks what they show and
 * what they hand back. Most tests set the dialog's inputs, call open(), act on controls found by
 * their numeric ids, and then read the result code or a public member. Leave() ends a dialog in
 * one of several ways, so that one table can compare them. Tests that click links keep a
 * LinkCatcher alive meanwhile and compare the addresses it collected.
 */
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/controls/HyperLink.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/ConvertFinishedDlg.h"
#include "ui/dialogs/DlgShowFAQ.h"
#include "ui/dialogs/EncryptTipDlg.h"
#include "ui/dialogs/GridTipsDlg.h"
#include "ui/dialogs/InputPasswordDlg.h"
#include "ui/dialogs/MakerLinks.h"
#include "ui/dialogs/ModifyTipsDlg.h"
#include "ui/skin/SkinArt.h"

#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

namespace {

enum class WayOut { Ok, CloseBox, Escape, Enter };

const char* Name(WayOut way)
{
    switch (way) {
    case WayOut::Ok: return "OK";
    case WayOut::CloseBox: return "close box";
    case WayOut::Escape: return "Esc";
    case WayOut::Enter: return "Enter";
    }
    return "";
}

// Ends the dialog by the given way. okId is the control clicked for WayOut::Ok: 1 by default, but
// a caller may name another button, such as 1075 in the conversion notice or Cancel's 2 in the
// password prompt. The keys go to the dialog itself, not to the control that has the focus.
void Leave(QDialog& dialog, WayOut way, int okId = 1)
{
    switch (way) {
    case WayOut::Ok: ClickControl(ControlById<QWidget>(&dialog, okId)); break;
    case WayOut::CloseBox: dialog.close(); break;
    case WayOut::Escape: QTest::keyClick(&dialog, Qt::Key_Escape); break;
    case WayOut::Enter: QTest::keyClick(&dialog, Qt::Key_Return); break;
    }
}

TEST(PasswordPrompt, KeepsTheFirst258CharactersOfALongPassword)
{
    CInputPasswordDlg dialog;
    dialog.open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Input Password"));
    EXPECT_EQ(dialog.size(), QSize(215, 107));
    auto* edit = ControlById<QLineEdit>(&dialog, 1031);
    std::wstring typed;
    // The letters repeat from a to z, so a cut at the wrong place shows: the 258th character has
    // index 257, and 257 % 26 is 23, an x.
    for (int i = 0; i < 300; ++i)
        typed.push_back(static_cast<wchar_t>(L'a' + i % 26));
    QTest::keyClicks(edit, QString::fromStdWString(typed));
    // The edit takes all 300 characters; the cut to 258 happens only when the text is handed over
    // on OK.
    EXPECT_EQ(edit->text().size(), 300);
    // Masked on screen.
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->displayText().indexOf(QLatin1Char('a')), -1);
    ClickControl(ControlById<QWidget>(&dialog, 1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(std::wstring(dialog.m_password), typed.substr(0, 258));
    // The edit no longer holds it, and the caller can wipe the buffer.
    EXPECT_TRUE(edit->text().isEmpty());
    dialog.ClearPassword();
    // Goes through all of m_password instead of stopping at the first null, so remains behind a
    // terminator would be found.
    for (wchar_t c : dialog.m_password)
        ASSERT_EQ(c, L'\0');
}

TEST(PasswordPrompt, ShortAndWidePasswordsComeBackWhole)
{
    // An empty password is accepted like any other. The last case starts with a character outside
    // the 16-bit range, which takes two units in a QString and must survive the way there and
    // back.
    const std::wstring cases[] = {L"", L"x", L"pässwörd 密码", L"\U0001F511key"};
    for (const std::wstring& password : cases) {
        CInputPasswordDlg dialog;
        dialog.open();
        ControlById<QLineEdit>(&dialog, 1031)->setText(QString::fromStdWString(password));
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(std::wstring(dialog.m_password), password);
    }
}

TEST(PasswordPrompt, CancelEndsRejected)
{
    // Enter is left out because it accepts the prompt, as the test before this one shows.
    for (WayOut way : {WayOut::Ok, WayOut::CloseBox, WayOut::Escape}) {
        CInputPasswordDlg dialog;
        dialog.open();
        QTest::keyClicks(ControlById<QLineEdit>(&dialog, 1031), QStringLiteral("secret"));
        Leave(dialog, way, 2);  // "OK" here is the Cancel button
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << Name(way);
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST(ProtectedFilesNotice, OnlyOkWithTheBoxTickedSaysDoNotShowAgain)
{
    struct Case {
        WayOut way;
        bool ticked;
        int showAgain;
    };
    // Only the first row gives 0. The close box and Esc discard the tick, so the notice will show
    // again.
    const Case cases[] = {
        {WayOut::Ok, true, 0},       {WayOut::Ok, false, 1},     {WayOut::CloseBox, true, 1},
        {WayOut::CloseBox, false, 1}, {WayOut::Escape, true, 1}, {WayOut::Escape, false, 1},
    };
    for (const Case& c : cases) {
        CEncryptTipDlg dialog;
        dialog.open();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Notice"));
        EXPECT_EQ(dialog.size(), QSize(335, 176));
        if (c.ticked)
            ClickControl(ControlById<QWidget>(&dialog, 1030));
        Leave(dialog, c.way);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.m_showAgain, c.showAgain) << Name(c.way) << (c.ticked ? ", ticked" : ", not ticked");
    }
}

TEST(TableEditNotice, TheBoxCountsHoweverTheNoticeCloses)
{
    struct Case {
        WayOut way;
        bool ticked;
    };
    // Unlike in the protected files notice, Esc and the close box keep the tick here. The flag
    // also runs the other way: 1 means do not show again, where m_showAgain uses 0 for that.
    const Case cases[] = {{WayOut::CloseBox, true}, {WayOut::CloseBox, false}, {WayOut::Ok, true},
                          {WayOut::Ok, false},      {WayOut::Escape, true},    {WayOut::Enter, true}};
    for (const Case& c : cases) {
        CModifyTipsDlg dialog;
        // The flag is set before open(), so each case starts from an unticked state.
        dialog.m_doNotShowAgain = 0;
        dialog.open();
        EXPECT_EQ(dialog.size(), QSize(300, 130));
        if (c.ticked)
            ClickControl(ControlById<QWidget>(&dialog, 1115));
        Leave(dialog, c.way);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.m_doNotShowAgain, c.ticked ? 1 : 0) << Name(c.way);
    }
}

TEST(AreaTips, CompletesTheSentenceAndLinksTheTwoTutorials)
{
    LinkCatcher links;
    CGridTipsDlg dialog;
    dialog.open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tips"));
    EXPECT_EQ(dialog.size(), QSize(488, 286));
    EXPECT_EQ(ControlById<QLabel>(&dialog, 1154)->text(), QStringLiteral("to Excel, CSV and Plain Text conversion."));
    ClickControl(ControlById<QWidget>(&dialog, 1138));
    ClickControl(ControlById<QWidget>(&dialog, 1139));
    const QString site = "https://" + MakerWebHost();
    // The list is compared in order, so it also shows that 1138 leads to the first page and 1139
    // to the second, with one address for each click.
    EXPECT_EQ(links.opened, QStringList({site + "/product-tutorials/table-conversion-win.html",
                                         site + "/knowledge-base/mark-image-areas-for-pdf-conversion-win.html"}));
    for (int id : {1138, 1139})
        EXPECT_EQ(ControlById<HyperLink>(&dialog, id)->LinkText(), QStringLiteral("Learn More..."));
    ClickControl(ControlById<QWidget>(&dialog, 1));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(FaqWindow, OnlyTheFirstShowingSaysItShowsOnce)
{
    for (int fromMenu : {1, 0}) {
        CDlgShowFAQ dialog;
        // Must be set before open(), which decides from it what is visible. Control 1176 appears
        // only for 0, while 1168 stays hidden in both cases.
        dialog.m_shownFromMenu = fromMenu;
        dialog.open();
        EXPECT_EQ(ControlById<QWidget>(&dialog, 1176)->isVisible(), fromMenu == 0) << fromMenu;
        EXPECT_FALSE(ControlById<QWidget>(&dialog, 1168)->isVisible());
        dialog.accept();
    }
}

TEST(FaqWindow, WhiteWithBoldQuestionsInArial14)
{
    CDlgShowFAQ dialog;
    dialog.open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Frequently asked questions (FAQ)"));
    EXPECT_EQ(dialog.size(), QSize(696, 494));
    const QImage picture = dialog.grab().toImage();
    // The probes lie a few pixels inside the 696 x 494 window, near its corners and along its
    // sides, where an unpainted margin would show up.
    for (QPoint probe : {QPoint(2, 2), QPoint(693, 2), QPoint(2, 490), QPoint(693, 300), QPoint(5, 250)})
        EXPECT_EQ(QColor(picture.pixel(probe)), QColor(Qt::white)) << probe.x() << "," << probe.y();
    // Not every number in this range has a control, so gaps are skipped.
    for (int id = 1155; id <= 1176; ++id) {
        const auto* text = ControlById<QWidget>(&dialog, id);
        if (!text)
            continue;
        // These ids are the questions. They and the links are bold; every other text in the range
        // must not be.
        const bool question = id == 1155 || id == 1157 || id == 1158 || id == 1159 || id == 1160 || id == 1162;
        const bool link = qobject_cast<const HyperLink*>(text) != nullptr;
        EXPECT_EQ(text->font().bold(), question || link) << id;
        EXPECT_EQ(text->font().pixelSize(), 14) << id;
        EXPECT_EQ(text->font().family(), QStringLiteral("Arial")) << id;
    }
    EXPECT_NE(ControlById<QLabel>(&dialog, 1156)->text().indexOf(MakerSupportAddress()), -1);
    dialog.accept();
}

TEST(FaqWindow, LinksLeadToTheirPages)
{
    LinkCatcher links;
    CDlgShowFAQ dialog;
    dialog.open();
    const QString site = "https://" + MakerWebHost();
    struct Case {
        int id;
        QString target;
    };
    const Case cases[] = {
        {1169, site + "/faq/pagewright-accuracy.html"},      {1171, site + "/faq/convert-scanned-pdf.html"},
        {1172, site + "/faq/pagewright-font-issue.html"},    {1173, site + "/faq/pagewright-encoding.html"},
        {1174, site + "/faq/format-output-word-document.html"}, {1175, site + "/"},
    };
    for (const Case& c : cases) {
        // Emptied before each click, so the comparison proves that exactly one address was opened,
        // and by this control.
        links.opened.clear();
        ClickControl(ControlById<QWidget>(&dialog, c.id));
        EXPECT_EQ(links.opened, QStringList(c.target)) << c.id;
    }
    EXPECT_EQ(ControlById<HyperLink>(&dialog, 1175)->LinkText(), site + "/");
    // This link is hidden in the window, so its target is read instead of clicked.
    EXPECT_EQ(ControlById<HyperLink>(&dialog, 1168)->Target(), "mailto:" + MakerSupportAddress());
    dialog.accept();
}

TEST(FaqWindow, NoLinkLiesOverATextAndNoTextOverAnother)
{
    for (int fromMenu : {1, 0}) {
        SCOPED_TRACE(fromMenu);
        CDlgShowFAQ dialog;
        dialog.m_shownFromMenu = fromMenu;
        dialog.open();
        // The visible links are collected before they are hidden; afterwards isVisible() would no
        // longer find them.
        std::vector<HyperLink*> links;
        for (HyperLink* link : dialog.findChildren<HyperLink*>())
            if (link->isVisible())
                links.push_back(link);
        // The hidden link 1168 is not among the six.
        ASSERT_EQ(links.size(), 6u);
        for (HyperLink* link : links)
            link->hide();
        // What lies under the links' places when they are gone: white only.
        const QImage under = dialog.grab().toImage();
        for (HyperLink* link : links) {
            const QRect place = link->geometry();
            EXPECT_TRUE(dialog.rect().contains(place)) << link->objectName().toStdString();
            // Counts the pixels in the link's place that are not white. With the links gone, any
            // such pixel belongs to something drawn beneath, even where a label's box overlaps but
            // its letters do not.
            int inked = 0;
            for (int y = place.top(); y <= place.bottom(); ++y)
                for (int x = place.left(); x <= place.right(); ++x)
                    inked += QColor(under.pixel(x, y)) != QColor(Qt::white) ? 1 : 0;
            EXPECT_EQ(inked, 0) << link->objectName().toStdString() << " lies over a text";
        }
        std::vector<QWidget*> texts;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->isVisible())
                texts.push_back(label);
        // The button with id 1 joins the labels, so no text may run into it either.
        texts.push_back(ControlById<QWidget>(&dialog, 1));
        // Starting j at i + 1 tests each pair once and no control against itself. Whole boxes are
        // compared here, not just their letters; boxes that merely touch do not intersect.
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::size_t j = i + 1; j < texts.size(); ++j)
                EXPECT_FALSE(texts[i]->geometry().intersects(texts[j]->geometry()))
                    << texts[i]->objectName().toStdString() << " and " << texts[j]->objectName().toStdString();
        dialog.accept();
    }
}

TEST(ConversionFinishedNotice, GrowsForUpToTenNamesThenScrolls)
{
    struct Case {
        int files;
        int extraHeight;  // over the template's 455 × 145 pixels
    };
    // Each name after the first adds 19 pixels up to the tenth: 4 files give 3 x 19 = 57 and 10
    // give 9 x 19 = 171. From 11 on the height stays at 171 and the list scrolls.
    const Case cases[] = {{1, 0}, {2, 19}, {4, 57}, {10, 171}, {11, 171}, {200, 171}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        std::vector<std::wstring> paths;
        for (int i = 1; i <= c.files; ++i)
            paths.push_back(L"/home/u/scans/file " + std::to_wstring(i) + L".pdf");
        CConvertFinishedDlg dialog;
        // The list is set before open(), and the size is checked right after it.
        dialog.SetFileList(paths);
        dialog.open();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Conversion finished"));
        EXPECT_EQ(dialog.size(), QSize(455, 145 + c.extraHeight));
        auto* names = ControlById<QLabel>(&dialog, 1124);
        // The label sits in the scroll area's viewport, so the area itself is two parents up.
        auto* box = qobject_cast<QScrollArea*>(names->parentWidget()->parentWidget());
        ASSERT_NE(box, nullptr);
        // Of every 19 pixels the window grows, 13 go to the list box. For 10 files that is 171 /
        // 19 x 13 = 117, a box 130 high. The division is exact because the heights in the table
        // are multiples of 19.
        const int listGrowth = c.extraHeight / 19 * 13;
        EXPECT_EQ(box->geometry(), QRect(38, 80, 377, 13 + listGrowth));
        // The button moves down by the window's whole growth, so its distance to the bottom edge
        // stays the same: with 4 files it is at 111 + 57 = 168.
        EXPECT_EQ(ControlById<QWidget>(&dialog, 1075)->geometry().topLeft(), QPoint(200, 111 + c.extraHeight));
        const QStringList lines = names->text().split('\n');
        ASSERT_EQ(lines.size(), c.files);
        EXPECT_EQ(lines.front(), QStringLiteral("file 1.pdf"));
        EXPECT_EQ(lines.back(), QStringLiteral("file %1.pdf").arg(c.files));
        // Every name can be scrolled into view; a short list needs no scrolling.
        QScrollBar* bar = box->verticalScrollBar();
        if (c.files <= 10) {
            EXPECT_EQ(bar->maximum(), 0);
        } else {
            EXPECT_GT(bar->maximum(), 0);
            // The furthest scroll position plus the visible height must reach the end of the
            // label, or the last names could not be seen.
            EXPECT_GE(bar->maximum() + box->viewport()->height(), names->height());
            // The label must also be tall enough for all its lines, otherwise it would cut names
            // off itself, wherever the bar stands.
            EXPECT_GE(names->height(), c.files * QFontMetrics(names->font()).lineSpacing());
        }
        dialog.accept();
    }
}

TEST(ConversionFinishedNotice, ShowsTheNameAfterTheLastSlash)
{
    CConvertFinishedDlg dialog;
    // Covers a path without a folder, a folder with a dot in its name and a path that ends in a
    // slash. The last has an empty name but keeps its line, so the expected text ends with a line
    // break.
    dialog.SetFileList({L"/a/b/report.pdf", L"no-folder.pdf", L"/a/b.d/c/x y.pdf", L"/trailing/"});
    dialog.open();
    EXPECT_EQ(ControlById<QLabel>(&dialog, 1124)->text(), QStringLiteral("report.pdf\nno-folder.pdf\nx y.pdf\n"));
    dialog.accept();
}

TEST(ConversionFinishedNotice, EnterEscAndOkCloseIt)
{
    for (WayOut way : {WayOut::Ok, WayOut::Enter, WayOut::Escape}) {
        CConvertFinishedDlg dialog;
        dialog.SetFileList({L"/x.pdf"});
        dialog.open();
        // The OK button of this notice has id 1075, not the default 1.
        Leave(dialog, way, 1075);
        EXPECT_FALSE(dialog.isVisible()) << Name(way);
    }
}

TEST(AboutBox, TheArtworkFillsTheWindow)
{
    // Both pictures are brought to the same format, so that pixel values can be compared directly.
    const QImage art = SkinBitmap(204).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(art.size(), QSize(393, 273));
    CAboutDlg dialog;
    dialog.open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("About Orvane Pagewright..."));
    EXPECT_EQ(dialog.size(), QSize(393, 273));
    const QImage shown = dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Equal sizes are required before the probes are read, as (392, 272) is the last pixel of a
    // 393 x 273 picture.
    ASSERT_EQ(shown.size(), art.size());
    for (QPoint probe : {QPoint(0, 0), QPoint(392, 272), QPoint(196, 136), QPoint(50, 200), QPoint(300, 40)})
        EXPECT_EQ(shown.pixel(probe), art.pixel(probe)) << probe.x() << "," << probe.y();
    dialog.accept();
}

TEST(AboutBox, ModelessOneShowsCentredAndOnlyHidesWhenClosed)
{
    QWidget owner;
    owner.setGeometry(100, 80, 600, 500);
    owner.show();
    auto* about = new CAboutDlg(&owner);  // owned by the window, as the main window does
    EXPECT_FALSE(about->isVisible());
    // The second round shows that a closed box can be brought up again from the same object.
    for (int round = 0; round < 2; ++round) {
        about->ShowCentred(&owner);
        EXPECT_TRUE(about->isVisible());
        EXPECT_FALSE(about->isModal());
        // One pixel of difference is allowed, since the centre of a window is rounded when its
        // size is even.
        EXPECT_LE((about->frameGeometry().center() - owner.frameGeometry().center()).manhattanLength(), 1);
        EXPECT_EQ(about->windowTitle(), QStringLiteral("About Orvane Pagewright..."));
        about->close();
        EXPECT_FALSE(about->isVisible());
        // The box is still a child of its owner after closing, so close() hid it without deleting
        // it, and showing it made no second one.
        EXPECT_EQ(owner.findChildren<CAboutDlg*>().size(), 1);
    }
}

}  // namespace

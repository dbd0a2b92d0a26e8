// Every dialog at once: the frame they share, every fixed text inside its box
// in the font it is drawn with, and a picture of each for a person to look at.
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "ui/controls/HyperLink.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/ConvertFinishedDlg.h"
#include "ui/dialogs/DlgShowFAQ.h"
#include "ui/dialogs/EPUBOptionDlg.h"
#include "ui/dialogs/EncryptTipDlg.h"
#include "ui/dialogs/ExcelOptionDlg.h"
#include "ui/dialogs/GridTipsDlg.h"
#include "ui/dialogs/ImageOptionDlg.h"
#include "ui/dialogs/InputPasswordDlg.h"
#include "ui/dialogs/ModifyTipsDlg.h"
#include "ui/dialogs/OCROptionDlg.h"
#include "ui/dialogs/TextOptionDlg.h"

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace {

// One row of the table that the tests below run through. The name labels failure traces and names
// the saved picture, and the factory gives each test a dialog of its own, so state changed in one
// test cannot reach the next.
struct DialogCase {
    const char* name;
    std::function<std::unique_ptr<CTemplateDialog>()> make;
};

// Builds a dialog that is not yet open. The fill runs while the concrete type T is still known, so
// it can set members that the returned base pointer does not offer, and it runs before the
// caller's open(). With no fill the std::function is empty and is skipped.
template <class T>
std::unique_ptr<CTemplateDialog> Make(const std::function<void(T&)>& fill = {})
{
    auto dialog = std::make_unique<T>();
    if (fill)
        fill(*dialog);
    return dialog;
}

// The table is built on the first call and shared by reference. Building it creates no widget,
// because each lambda makes its dialog only when a test calls make().
const std::vector<DialogCase>& AllDialogs()
{
    static const std::vector<DialogCase> dialogs = {
        {"excel", [] { return Make<CExcelOptionDlg>(); }},
        {"csv", [] { return Make<CExcelOptionDlg>([](CExcelOptionDlg& d) { d.m_csvMode = 1; }); }},
        {"epub", [] { return Make<EPUBOptionDlg>(); }},
        {"image", [] { return Make<CImageOptionDlg>(); }},
        {"text", [] { return Make<CTextOptionDlg>(); }},
        {"ocr", [] { return Make<OCROptionDlg>(); }},
        {"password", [] { return Make<CInputPasswordDlg>(); }},
        {"protected-files", [] { return Make<CEncryptTipDlg>(); }},
        {"table-edit", [] { return Make<CModifyTipsDlg>(); }},
        {"area-tips", [] { return Make<CGridTipsDlg>(); }},
        {"faq", [] { return Make<CDlgShowFAQ>([](CDlgShowFAQ& d) { d.m_shownFromMenu = 0; }); }},
        {"conversion-finished",
         [] {
             return Make<CConvertFinishedDlg>([](CConvertFinishedDlg& d) {
                 d.SetFileList({L"/home/u/scans/invoice 2024-03.pdf", L"/home/u/scans/receipt.pdf"});
             });
         }},
        {"about", [] { return Make<CAboutDlg>(); }},
    };
    return dialogs;
}


// Why a text does not fit the place its control gives it; empty when it does.
std::string Misfit(const QWidget* control)
{
    // A control without fixed text passes at once, so callers can hand in any widget they find.
    const QString text = FixedText(control);
    if (text.isEmpty())
        return {};
    const QFontMetrics metrics(control->font());
    QRect room = control->rect();
    int flags = Qt::AlignLeft | Qt::AlignTop;
    // The order of these branches matters: radio buttons and check boxes share QAbstractButton
    // with push buttons, which have no indicator and are measured in the next branch. Here the
    // style says how much room is left beside the indicator, so the text is not credited with the
    // space of the mark. A button that is neither push nor radio is measured as a check box.
    if (const auto* button = qobject_cast<const QAbstractButton*>(control);
        button && !qobject_cast<const QPushButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        const bool radio = qobject_cast<const QRadioButton*>(button) != nullptr;
        room = button->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                               &option, button);
    } else if (qobject_cast<const QPushButton*>(control)) {
        // A push button gives up 4 pixels on each side, so one 75 pixels wide offers its text 67.
        room.adjust(4, 0, -4, 0);
    } else if (const auto* label = qobject_cast<const QLabel*>(control); label && label->wordWrap()) {
        // Only a wrapping label may break its text at the box's width; other texts break only at
        // their own newlines.
        flags |= Qt::TextWordWrap;
    }
    // The rectangle is as wide as the room but 100000 pixels tall, so wrapped text is limited by
    // width alone and its full height comes back.
    const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 100000), flags, text);
    const int width = (flags & Qt::TextWordWrap) ? needed.width() : metrics.size(0, text).width();
    const int height = (flags & Qt::TextWordWrap) ? needed.height() : metrics.size(0, text).height();
    // Width is compared with the room left for text, but height with the whole control. An exact
    // fit passes. Text of 120 x 13 in a room 100 wide and a control 20 high gives "needs 120 x 13,
    // has 100 x 20".
    if (width > room.width() || height > control->height())
        return "needs " + std::to_string(width) + " x " + std::to_string(height) + ", has " +
               std::to_string(room.width()) + " x " + std::to_string(control->height());
    return {};
}

TEST(Dialogs, ShareTheFixedFrameAndFont)
{
    for (const DialogCase& c : AllDialogs()) {
        SCOPED_TRACE(c.name);
        auto dialog = c.make();
        // open() shows the dialog and returns at once, unlike exec(), so the test can go on to
        // inspect it and close it with reject().
        dialog->open();
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
        EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        EXPECT_FALSE(dialog->isSizeGripEnabled());
        // Equal minimum and maximum sizes are what keep the user from resizing the dialog.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        EXPECT_EQ(dialog->font().family(), QStringLiteral("Arial"));
        // pixelSize() is -1 for a font set in points, so this also requires the size to be set in
        // pixels.
        EXPECT_EQ(dialog->font().pixelSize(), 11);
        dialog->reject();
    }
}

TEST(Dialogs, EveryFixedTextFitsItsBox)
{
    for (const DialogCase& c : AllDialogs()) {
        SCOPED_TRACE(c.name);
        auto dialog = c.make();
        dialog->open();
        // The search goes through nested children too, and hidden controls are measured like
        // visible ones.
        for (const QWidget* control : dialog->findChildren<QWidget*>()) {
            // The id serves only the messages; a control without an object name is known by the
            // first 30 characters of its text.
            const QString id = control->objectName().isEmpty() ? FixedText(control).left(30) : control->objectName();
            const std::string misfit = Misfit(control);
            EXPECT_TRUE(misfit.empty()) << id.toStdString() << ": " << misfit;
            // geometry() is relative to the parent, so only direct children can be compared with
            // the dialog's own rectangle.
            if (control->parentWidget() == dialog.get()) {
                EXPECT_TRUE(dialog->rect().contains(control->geometry())) << id.toStdString();
            }
            // A control without this property yields 0 and prints nothing. Growth is reported for
            // a person to read and does not fail the test.
            const int grown = control->property("pwGrownBy").toInt();
            if (grown > 0)
                std::cout << "[grown] " << c.name << " " << id.toStdString() << " by " << grown << " px\n";
        }
        dialog->reject();
    }
}

TEST(Dialogs, EnterFromAnyControlButAButtonIsOk)
{
    // Qt made the first push button in the focus chain the default, which
    // in the image dialog was Cancel.
    for (const DialogCase& c : AllDialogs()) {
        auto dialog = c.make();
        auto* ok = ControlById<QPushButton>(dialog.get(), 1);
        // Dialogs without a control 1, or where it is not labelled OK, are left out of this rule.
        if (!ok || ok->text() != QStringLiteral("OK"))
            continue;
        SCOPED_TRACE(c.name);
        dialog->open();
        bool okClicked = false;
        QObject::connect(ok, &QPushButton::clicked, [&okClicked] { okClicked = true; });
        // Takes the first visible control that Tab can reach and that is not a push button, or the
        // dialog itself if there is none. This has to follow open(), since no child counts as
        // visible before its window is shown.
        QWidget* target = dialog.get();
        for (QWidget* control : dialog->findChildren<QWidget*>()) {
            if ((control->focusPolicy() & Qt::TabFocus) && !qobject_cast<QPushButton*>(control) &&
                control->isVisible()) {
                target = control;
                break;
            }
        }
        // A control that does not use Return passes it up to the dialog, which clicks its default
        // button. The two checks together show that this button was OK and that its click accepted
        // the dialog.
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_TRUE(okClicked);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
    }
}

TEST(Dialogs, TabVisitsTheControlsRowByRowLeftToRight)
{
    for (const DialogCase& c : AllDialogs()) {
        SCOPED_TRACE(c.name);
        auto dialog = c.make();
        dialog->open();
        std::vector<QWidget*> stops;
        // Only direct children are taken, so that all positions compared below share one origin.
        // The property keeps out controls that do not carry a template width.
        for (QWidget* control : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if ((control->focusPolicy() & Qt::TabFocus) && control->property("pwTemplateWidth").isValid())
                stops.push_back(control);
        }
        // Fewer than two stops have no order to check, and front() below needs at least one.
        if (stops.size() < 2) {
            dialog->reject();
            continue;
        }
        // Walk the focus chain from the first stop it holds and keep the
        // template's controls in the order met.
        std::vector<QWidget*> met;
        QWidget* start = stops.front();
        QWidget* walk = start;
        // The focus chain is a ring, so the walk ends when it is back at its start; testing at the
        // end lets the start itself be counted.
        do {
            if (std::find(stops.begin(), stops.end(), walk) != stops.end())
                met.push_back(walk);
            walk = walk->nextInFocusChain();
        } while (walk != start);
        // Every stop must turn up in the ring. The count also ensures that the list is not empty
        // when its top element is used.
        ASSERT_EQ(met.size(), stops.size());
        auto top = std::min_element(met.begin(), met.end(), [](QWidget* a, QWidget* b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        // The walk began at an arbitrary stop, so the list is turned until the topmost, then
        // leftmost control leads. If A is that control, C A B becomes A B C and the order round
        // the ring is kept.
        std::rotate(met.begin(), top, met.end());
        for (std::size_t i = 1; i < met.size(); ++i) {
            const QWidget* a = met[i - 1];
            const QWidget* b = met[i];
            // Two controls share a row when the top of each lies above the middle of the other,
            // which allows for unequal heights. With a at y 40 and 20 high, b at y 46 and 14 high
            // is in the same row (46 < 50, 40 < 53) and must lie further right; b at y 52 is in a
            // later row.
            const bool sameRow = b->y() < a->y() + a->height() / 2 && a->y() < b->y() + b->height() / 2;
            EXPECT_TRUE(sameRow ? a->x() < b->x() : a->y() < b->y())
                << a->objectName().toStdString() << " before " << b->objectName().toStdString();
        }
        dialog->reject();
    }
}

TEST(Dialogs, PicturesForAPersonToLookAt)
{
    const QString folder = QStringLiteral(PW_BINARY_DIR "/dialogs");
    // mkpath also succeeds when the folder is already there, so repeated runs write over the
    // earlier pictures.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const DialogCase& c : AllDialogs()) {
        auto dialog = c.make();
        dialog->open();
        const QString file = folder + "/" + QString::fromLatin1(c.name) + ".png";
        // Only the saving is checked; the picture is not compared with anything.
        EXPECT_TRUE(dialog->grab().save(file)) << file.toStdString();
        dialog->reject();
    }
}

}  // namespace

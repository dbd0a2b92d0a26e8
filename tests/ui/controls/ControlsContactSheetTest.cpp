// For a person to look at: every skinned control in each of its states on one
// sheet, drawn from the program's own artwork, written into the build folder.
#include "ControlTestKit.h"
#include "ui/controls/BmpProgCtrl.h"
#include "ui/controls/ButtonST.h"
#include "ui/controls/ComboBoxEx.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/HyperLink.h"
#include "ui/controls/ListCtrlEx.h"
#include "ui/controls/ScrollBarEx.h"
#include "ui/controls/SkinScrollWnd.h"
#include "ui/controls/XGroupBox.h"
#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"
#include "ui/skin/SkinMetrics.h"

#include <QHeaderView>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

using namespace controltest;

namespace {

// One finished picture and the text under it; the widget it was taken from may be gone by the time
// the sheet is drawn.
struct Shot {
    QString label;
    QImage image;
};

// Gathers pictures row by row and lays them out only when all are known. Row must be called before
// the first Add, because Add appends to the last row and there is none in an empty sheet.
struct Sheet {
    std::vector<std::pair<QString, std::vector<Shot>>> rows;
    void Row(const QString& title) { rows.push_back({title, {}}); }
    // The widget is pictured at once, in the state it has now, so a caller may release a button or
    // destroy the control right after.
    void Add(const QString& label, QWidget& widget) { rows.back().second.push_back({label, widget.grab().toImage()}); }

    // Goes over the rows twice with the same arithmetic: first to find the sheet's size, then to
    // paint. A change to the column step or the row height must be made in both passes, or
    // pictures overlap or are cut off at the edge.
    QImage Render() const
    {
        const int gap = 12, labelHeight = 14, titleWidth = 150;
        int width = 0, height = gap;
        for (const auto& [title, shots] : rows) {
            int x = titleWidth, rowHeight = 0;
            for (const Shot& shot : shots) {
                // A column is at least 70 pixels wide to leave room for the label: a scroll bar 15
                // pixels wide still moves x on by 70 + 12 = 82.
                x += std::max(shot.image.width(), 70) + gap;
                rowHeight = std::max(rowHeight, shot.image.height() + labelHeight);
            }
            width = std::max(width, x);
            height += rowHeight + gap;
        }
        // One row with a single 15 × 150 picture gives a width of 150 + 82 + 12 = 244 and a height
        // of 12 + (150 + 14) + 12 = 188.
        QImage sheet(width + gap, height, QImage::Format_ARGB32);
        sheet.fill(QColor(0xD8, 0xDC, 0xE2));
        QPainter painter(&sheet);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(11);
        painter.setFont(font);
        int y = gap;
        for (const auto& [title, shots] : rows) {
            int x = titleWidth, rowHeight = 0;
            painter.setPen(Qt::black);
            painter.drawText(QRect(gap, y, titleWidth - gap, 40), Qt::AlignLeft | Qt::TextWordWrap, title);
            for (const Shot& shot : shots) {
                painter.drawImage(x, y, shot.image);
                // A point given to drawText is the text's baseline, not its top, so 11 pixels
                // below the picture keeps the letters under it and inside the 14 pixels kept for
                // the label.
                painter.drawText(QPoint(x, y + shot.image.height() + 11), shot.label);
                x += std::max(shot.image.width(), 70) + gap;
                rowHeight = std::max(rowHeight, shot.image.height() + labelHeight);
            }
            y += rowHeight + gap;
        }
        return sheet;
    }
};

// Adds one row with five pictures of the same strip. Each state gets a new host and a new button,
// so nothing carries over from the state before; the host owns the button and deletes it at the
// end of the turn.
void ToolButtonStates(Sheet& sheet, int stripId, const QString& title)
{
    sheet.Row(title);
    for (const char* state : {"normal", "pressed", "hover", "checked", "disabled"}) {
        QWidget host;
        auto* button = new CHoverButtonEx(&host);
        button->LoadStripBitmap(stripId);
        host.resize(button->size());
        host.show();
        const QString s = QString::fromLatin1(state);
        // "normal" matches none of the branches and is pictured as the button stands after
        // loading.
        if (s == "pressed")
            QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
        else if (s == "hover")
            SendEnter(button);
        else if (s == "checked")
            button->SetChecked(true);
        else if (s == "disabled")
            button->EnableButton(false);
        sheet.Add(s, *button);
        // The button must still be down while Add takes its picture, so the release comes only
        // now, and before the host is destroyed.
        if (s == "pressed")
            QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    }
}

// Nothing is compared with a stored picture: the test fails only if the list's window never
// appears or the sheet can't be saved. Whether the controls look right is left to the person who
// opens the file.
TEST(SkinControls, WritesTheContactSheet)
{
    Sheet sheet;
    ToolButtonStates(sheet, 257, QStringLiteral("CHoverButtonEx 257 (area tool)"));
    ToolButtonStates(sheet, 165, QStringLiteral("CHoverButtonEx 165 (Add)"));
    ToolButtonStates(sheet, 174, QStringLiteral("CHoverButtonEx 174 (Help)"));
    {
        sheet.Row(QStringLiteral("CHoverButtonEx without strip"));
        CHoverButtonEx plain;
        plain.setText(QStringLiteral("Browse"));
        plain.resize(80, 24);
        sheet.Add(QStringLiteral("push button"), plain);
    }
    for (const int strip : {230, 234}) {
        sheet.Row(QStringLiteral("CRadioButton %1").arg(strip));
        // The four combinations of two flags, each on a radio button of its own: enabled first,
        // selected second.
        for (const auto& [enabled, selected, label] :
             std::vector<std::tuple<bool, bool, QString>>{{true, false, "enabled"},
                                                          {true, true, "selected"},
                                                          {false, false, "disabled"},
                                                          {false, true, "disabled selected"}}) {
            CRadioButton radio;
            radio.LoadStripBitmap(strip);
            radio.SetChecked(selected);
            radio.EnableButton(enabled);
            sheet.Add(label, radio);
        }
    }
    {
        sheet.Row(QStringLiteral("CButtonST (Apply to all)"));
        for (const char* state : {"unchecked", "checked", "hover", "disabled", "disabled checked"}) {
            CButtonST box;
            box.SetCaption(QStringLiteral("Apply to all imported files"));
            box.LoadStateIcons();
            box.CreateCaptionFont(QStringLiteral("Arial"), 11, false, false);
            box.SetColor(CButtonST::ColorActiveText, ColorFromColorRef(0x5C5C67));
            box.SetColor(CButtonST::ColorActiveBackground, ColorFromColorRef(0xF4F4F4));
            box.resize(170, 20);
            box.show();
            const QString s = QString::fromLatin1(state);
            // "unchecked" contains "checked" as well, so it has to be ruled out: "checked" and
            // "disabled checked" set the mark, while "unchecked", "hover" and "disabled" do not.
            box.setChecked(s.contains("checked") && !s.contains("unchecked"));
            if (s == "hover")
                SendEnter(&box);
            // The prefix covers both "disabled" and "disabled checked".
            box.setEnabled(!s.startsWith("disabled"));
            sheet.Add(s, box);
        }
    }
    {
        sheet.Row(QStringLiteral("HyperLink"));
        HyperLink link;
        link.SetLinkText(QStringLiteral("www.orvane.example"));
        link.resize(130, 16);
        sheet.Add(QStringLiteral("link"), link);
    }
    {
        sheet.Row(QStringLiteral("CBmpProgCtrl 145/146, 199/200"));
        // Both ends of the bar and its middle; each position is drawn by a new bar, so none
        // depends on the one before.
        for (const int position : {0, 50, 100}) {
            CBmpProgCtrl bar;
            bar.resize(292, 10);
            bar.SetBitmaps(SkinBitmap(145), SkinBitmap(146));
            bar.SetPos(position);
            // Only %1 is a place marker here; the second percent sign has no digit after it and
            // stays, so 50 gives "50 %".
            sheet.Add(QStringLiteral("%1 %").arg(position), bar);
        }
        CBmpProgCtrl download;
        download.resize(227, 10);
        download.SetBitmaps(SkinBitmap(199), SkinBitmap(200));
        download.SetPos(30);
        sheet.Add(QStringLiteral("30 % (download)"), download);
    }
    {
        sheet.Row(QStringLiteral("ComboBoxEx 219/217"));
        for (const bool disabledLook : {false, true}) {
            ComboBoxEx combo;
            combo.addItems({QStringLiteral("Word (*.docx)")});
            combo.CreateTextFont(QStringLiteral("Arial"), false, 11);
            // The look is asked for by its own call; setEnabled is not used here, so this row
            // shows what SetDisabledLook does by itself.
            combo.SetDisabledLook(disabledLook);
            combo.resize(180, 23);
            sheet.Add(disabledLook ? QStringLiteral("disabled look") : QStringLiteral("normal"), combo);
        }
    }
    {
        sheet.Row(QStringLiteral("CXGroupBox"));
        for (const char* state : {"etched", "disabled", "no frame"}) {
            // The host is pictured, not the box, so that frame and caption are seen on the window
            // colour the host's palette is given.
            QWidget host;
            host.setAutoFillBackground(true);
            QPalette palette = host.palette();
            palette.setColor(QPalette::Window, WindowBackgroundColor());
            host.setPalette(palette);
            host.resize(200, 80);
            auto* box = new CXGroupBox(&host);
            box->setGeometry(0, 0, 200, 80);
            box->SetText(QStringLiteral("Output Format"));
            box->SetDefaultFont();
            box->SetCaptionColor(ColorFromColorRef(0x808080));
            const QString s = QString::fromLatin1(state);
            box->setEnabled(s != "disabled");
            // "etched" changes nothing: it shows the frame a new group box has before
            // SetFrameStyle is called.
            if (s == "no frame")
                box->SetFrameStyle(CXGroupBox::FrameStyle::None);
            sheet.Add(s, host);
        }
    }
    {
        sheet.Row(QStringLiteral("ScrollBarEx 131"));
        for (const char* state : {"normal", "hot thumb", "pressed arrow", "dragged", "no thumb"}) {
            QWidget host;
            auto* bar = new ScrollBarEx(Qt::Vertical, &host);
            bar->LoadSkin();
            bar->resize(15, 150);
            host.resize(15, 150);
            const QString s = QString::fromLatin1(state);
            // The range 0 to 99 holds 100 positions. A page of 20 leaves something to scroll and
            // so a thumb, while a page of 100 covers the whole range and leaves none.
            bar->SetScrollInfo(SIF_ALL, 0, 99, s == "no thumb" ? 100 : 20, 30);
            host.show();
            // Read only after the range, page and position are set, since the thumb's place
            // follows from them; 5 pixels further is a point on the thumb itself.
            const int thumb = bar->Layout().thumbStart + 5;
            if (s == "hot thumb")
                SendMouse(bar, QEvent::MouseMove, QPoint(7, thumb), Qt::NoButton);
            // y = 145 is near the lower end of the 150 pixel bar, where its arrow is.
            if (s == "pressed arrow")
                SendMouse(bar, QEvent::MouseButtonPress, QPoint(7, 145));
            // The drag starts on the thumb and goes 30 pixels down. The button is not released
            // before the picture, so the bar is seen in the middle of the drag.
            if (s == "dragged") {
                SendMouse(bar, QEvent::MouseButtonPress, QPoint(7, thumb));
                SendMouse(bar, QEvent::MouseMove, QPoint(7, thumb + 30));
            }
            sheet.Add(s, host);
            // Ends the press of "pressed arrow" and "dragged" before the host goes. The other
            // states get the release too, though nothing was pressed in them.
            SendMouse(bar, QEvent::MouseButtonRelease, QPoint(7, 145));
        }
        QWidget host;
        auto* horizontal = new ScrollBarEx(Qt::Horizontal, &host);
        horizontal->LoadSkin();
        horizontal->resize(200, 15);
        host.resize(200, 15);
        horizontal->SetScrollInfo(SIF_ALL, 0, 99, 25, 50);
        sheet.Add(QStringLiteral("horizontal"), host);
    }
    {
        sheet.Row(QStringLiteral("CListCtrlEx with CSkinHeaderCtrl and CSkinScrollWnd"));
        CListCtrlEx list;
        list.setFont(DialogFont());
        list.resize(560, 200);
        list.setColumnCount(5);
        list.setHorizontalHeaderLabels({"No.", "Input File", "File Size", "Pages", "Output File"});
        const int widths[] = {50, 200, 80, 60, 190};
        for (int c = 0; c < 5; ++c)
            list.setColumnWidth(c, widths[c]);
        list.SetImageList({SkinIcon(142), SkinIcon(142), SkinIcon(147)});
        // Eight texts for twelve rows: the modulo below starts again at the ninth row, so row
        // index 8 shows "report.docx" once more. Names, formats and status words are mixed because
        // the list draws them differently.
        const QStringList status = {"report.docx", "docx", "Waiting...", "Converting", "Failed", "Skipped",
                                    "a-long-output-name-for-the-ninth-document.xlsx", "epub"};
        list.setRowCount(12);
        for (int row = 0; row < 12; ++row) {
            list.setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
            list.setItem(row, 1, new QTableWidgetItem(QStringLiteral("document %1.pdf").arg(row + 1)));
            list.setItem(row, 2, new QTableWidgetItem(QStringLiteral("%1 KB").arg(12 * (row + 1))));
            list.setItem(row, 3, new QTableWidgetItem(row == 2 ? QStringLiteral("Unknown") : QStringLiteral("4")));
            list.setItem(row, 4, new QTableWidgetItem(status.value(row % status.size())));
            // The locked row, index 2, is also the one whose page count reads "Unknown" and whose
            // status is "Waiting...".
            list.SetItemImage(row, row == 2 ? CListCtrlEx::kLockImage : 0);
        }
        CSkinScrollWnd::AttachTo(&list, SkinBitmap(131));
        // Index 1 is the second row; the label counts from 1, as the "No." column does.
        list.selectRow(1);
        list.show();
        // Waiting runs the event loop, so the window is on the screen before it is pictured.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
        sheet.Add(QStringLiteral("row 2 selected, row 3 locked"), list);
    }
    // PW_BINARY_DIR must be a string literal given by the build, because it is joined to the file
    // name at compile time. The ending .png picks the format, and a sheet from an earlier run is
    // replaced.
    const QString path = QStringLiteral(PW_BINARY_DIR "/controls-contact-sheet.png");
    ASSERT_TRUE(sheet.Render().save(path)) << path.toStdString();
    std::printf("contact sheet: %s\n", path.toStdString().c_str());
}

}  // namespace

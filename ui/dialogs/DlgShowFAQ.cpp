/*
 * Shows a white window of questions, answers and links, built from a table of numbered controls
 * and then laid out again by measured text height. The constructor creates the controls and fonts,
 * OnInitDialog fills in the texts and addresses that come from build settings, and OnCtlColor and
 * PlaceLinks finish the look. The order counts: PlaceLinks measures labels and links, so their
 * texts and fonts must be final before it runs. The tables below are tied together by control id,
 * so an id changed in one must change in the others.
 */
#include "ui/dialogs/DlgShowFAQ.h"

#include "ui/controls/HyperLink.h"
#include "ui/dialogs/MakerLinks.h"
#include "ui/skin/SkinMetrics.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextLayout>
#include <QPalette>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

constexpr ControlSpec kControls[] = {
    {1, ControlKind::DefaultButton, u"Close", 376, 275, 55, 17},
    {1155, ControlKind::Text, u"What can you do if the app doesn\u2019t convert your PDF correctly?", 7, 7, 446, 13},
    {1156, ControlKind::Text, nullptr, 7, 20, 446, 37},  // holds the support address, set at start
    {1157, ControlKind::Text, u"Why the output Word document is not exactly the same as original PDF? ", 7, 52, 446,
     12},
    {1165, ControlKind::Text,
     u"PDF and Microsoft Office are totally different document formats. We rebuild Word document as accurate as "
     u"possible, but some unsupported elements won\u2019t be preserved.",
     7, 64, 446, 32},
    {1158, ControlKind::Text, u"Why you can\u2019t edit the output document, it\u2019s image-only? ", 7, 98, 446, 10},
    {1166, ControlKind::Text,
     u"If you get the output Word with uneditable image only, your PDF may be a scanned document. In this case, OCR "
     u"function is needed for text recognition and extraction.",
     7, 110, 446, 30},
    {1159, ControlKind::Text, u"Why the font changed after conversion? ", 7, 143, 446, 10},
    {1167, ControlKind::Text,
     u"Fonts will vary at times after conversion. The app will match the font in PDF with the font in your system "
     u"Font Book. It chooses the closest match if it can\u2019t find the same font.",
     7, 155, 446, 21},
    {1160, ControlKind::Text, u"Why does the text become gibberish characters in output Word document? ", 7, 186, 446,
     10},
    {1161, ControlKind::Text,
     u"If the encoding information within PDF is not correct or missing, the system and Word won\u2019t display the "
     u"text content correctly.",
     7, 197, 446, 21},
    {1162, ControlKind::Text, u"Have difficulty editing the output Office document? ", 7, 227, 446, 11},
    {1163, ControlKind::Text, u"Many tricks that help you easily edit the output office document, learn more here.", 7,
     238, 446, 11},
    {1164, ControlKind::Text, u"More FAQ and tutorials, please visit our official website: ", 7, 260, 446, 11},
    {1168, ControlKind::Link, u"Learn More", 378, 30, 50, 13},
    {1169, ControlKind::Link, u"Learn More", 248, 74, 50, 11},
    {1171, ControlKind::Link, u"Learn More", 214, 120, 50, 11},
    {1172, ControlKind::Link, u"Learn More", 231, 165, 50, 11},
    {1173, ControlKind::Link, u"Learn More", 46, 207, 50, 11},
    {1174, ControlKind::Link, u"Learn More", 323, 238, 50, 11},
    {1175, ControlKind::Link, nullptr, 222, 260, 112, 11},  // the web site's address, set at start
    {1176, ControlKind::Text, u"This window shows only once, you can show this FAQ in Help menu.", 7, 280, 361, 11},
};

// Same order as m_links: entry 0 is the mail link and entry 6 the home page link, which
// OnInitDialog reaches by index.
constexpr int kLinkIds[] = {1168, 1169, 1171, 1172, 1173, 1174, 1175};

// The texts top to bottom, each answer with the link that ends it (0: none).
struct FlowItem {
    int textId;
    int linkId;
};
// PlaceLinks walks this list with one running y position, so the entries must stay in
// top-to-bottom order. 1176 is left out because it is placed afterwards, together with the button.
constexpr FlowItem kFlow[] = {
    {1155, 0}, {1156, 1168}, {1157, 0}, {1165, 1169}, {1158, 0}, {1166, 1171}, {1159, 0},
    {1167, 1172}, {1160, 0}, {1161, 1173}, {1162, 0}, {1163, 1174}, {1164, 1175},
};

// Where the last line of a text laid out in `width` ends, and how many lines
// it takes.
struct LastLine {
    int lines = 0;
    int end = 0;
};
// Runs a layout without drawing it, to learn the line count and the width of the last line. With
// wrap off the text stays on one line even when it is wider than width.
LastLine LayOutLines(const QString& text, const QFont& font, int width, bool wrap)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    LastLine result;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++result.lines;
        // Overwritten on each pass, so the last line's width remains. Rounding up, 80.2 to 81,
        // keeps a link from starting on a partly covered pixel.
        result.end = static_cast<int>(std::ceil(line.naturalTextWidth()));
    }
    layout.endLayout();
    return result;
}
constexpr int kQuestionIds[] = {1155, 1157, 1158, 1159, 1160, 1162};

struct LinkTarget {
    int id;
    const char16_t* path;  // on the maker's web site
};
// Ids 1168 and 1175 are absent because OnInitDialog gives them the mail address and the home page.
constexpr LinkTarget kPageLinks[] = {
    {1169, u"/faq/pagewright-accuracy.html"},      {1171, u"/faq/convert-scanned-pdf.html"},
    {1172, u"/faq/pagewright-font-issue.html"},    {1173, u"/faq/pagewright-encoding.html"},
    {1174, u"/faq/format-output-word-document.html"},
};

}  // namespace

CDlgShowFAQ::CDlgShowFAQ(QWidget* parent)
    : CTemplateDialog(parent, QSize(464, 304), QStringLiteral("Frequently asked questions (FAQ)"), kControls),
      m_normalFont(MakeFont(QStringLiteral("Arial"), 16)),
      m_boldFont(MakeFont(QStringLiteral("Arial"), 16, true))
{
    // The count must equal the length of both kLinkIds and m_links.
    for (int i = 0; i < 7; ++i)
        m_links[i] = Control<HyperLink>(kLinkIds[i]);
    // The template leaves the mail link hidden.
    Control(1168)->hide();

    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    connect(Control<QPushButton>(1), &QPushButton::clicked, this, &QDialog::accept);
}

// m_shownFromMenu must be set before this runs: 1, its default, hides the closing line about
// showing only once, and any other value shows it.
void CDlgShowFAQ::OnInitDialog()
{
    Control<QLabel>(1156)->setText(
        QStringLiteral("Orvane offers 100% money back guarantee, and if you have any PDF that our app can\u2019t "
                       "convert properly, please contact us via ") +
        MakerSupportAddress() + QStringLiteral(", our support team will convert it for you manually."));

    m_links[0]->SetTarget(MakerSupportMailLink());
    for (const LinkTarget& link : kPageLinks)
        Control<HyperLink>(link.id)->SetTarget(MakerWebAddress(QString::fromUtf16(link.path)));
    const QString home = MakerWebAddress(QStringLiteral("/"));
    m_links[6]->SetTarget(home);
    // The visible text is the address itself, so its width varies with the configured host and
    // PlaceLinks has to measure it.
    m_links[6]->SetLinkText(home);
    for (HyperLink* link : m_links)
        link->setFont(m_boldFont);

    OnCtlColor();
    Control(1176)->setVisible(m_shownFromMenu != 1);
    PlaceLinks();
}

// Goes through kFlow with top as the first free row. A text keeps its own y unless top has passed
// it, so texts move down and never up: one at y 98 moves to 105 if top is 105, and stays at 98 if
// top is 90.
void CDlgShowFAQ::PlaceLinks()
{
    int top = 0;
    for (const FlowItem& item : kFlow) {
        auto* text = Control<QLabel>(item.textId);
        const QFontMetrics metrics(text->font());
        const LastLine last = LayOutLines(text->text(), text->font(), text->contentsRect().width(), text->wordWrap());
        const int flags = Qt::AlignLeft | Qt::AlignTop | (text->wordWrap() ? Qt::TextWordWrap : 0);
        // Takes the larger of two measurements, line count times spacing and the bounding
        // rectangle; an empty text still counts as one line. The 100000 is a height large enough
        // not to limit the measurement. Fitting the label to its lines matters where template
        // boxes overlap: 1156 spans 20 to 57 there, while 1157 starts at 52.
        const int textHeight =
            std::max(std::max(1, last.lines) * metrics.lineSpacing(),
                     metrics.boundingRect(QRect(0, 0, text->contentsRect().width(), 100000), flags, text->text()).height());
        // As tall as its lines, so the next text can follow close below.
        text->setGeometry(text->x(), std::max(text->y(), top), text->width(), textHeight);
        // QRect::bottom() is y + height - 1, so a text at 20 with height 30 gives 49, and top
        // becomes 50.
        top = text->geometry().bottom() + 1;
        auto* link = item.linkId ? Control<HyperLink>(item.linkId) : nullptr;
        // isHidden() tells whether the link itself was hidden, while isVisible() would also be
        // false as long as the dialog is not on screen.
        if (!link || link->isHidden())
            continue;
        const QFontMetrics linkMetrics(link->font());
        const int linkWidth = linkMetrics.horizontalAdvance(link->LinkText()) + 2;
        const int space = metrics.horizontalAdvance(QLatin1Char(' '));
        // For three lines with spacing 18 starting at y 100, the last line begins at 100 + 2 * 18
        // = 136.
        const int lastLineTop = text->y() + (std::max(1, last.lines) - 1) * metrics.lineSpacing();
        QPoint place(text->x() + last.end + space, lastLineTop);
        if (last.lines == 0 || place.x() + linkWidth > text->geometry().right()) {
            // No room after the last word: the link opens the next line.
            place = QPoint(text->x(), lastLineTop + (last.lines == 0 ? 0 : metrics.lineSpacing()));
        }
        link->setGeometry(QRect(place, QSize(linkWidth, linkMetrics.height())));
        // The link may sit on a line below the text, so the next text must clear whichever of the
        // two ends lower; the + 2 leaves one empty row under the link.
        top = std::max(top, link->geometry().bottom() + 2);
    }
    // The closing line and the button stay at the bottom unless pushed.
    for (int id : {1176, 1}) {
        QWidget* control = Control(id);
        control->move(control->x(), std::max(control->y(), top));
    }
    // 1176 counts here even when it is hidden. The window can only grow, and then keeps 6 pixels
    // free under the lower of the two controls.
    const int bottom = std::max(Control(1176)->geometry().bottom(), Control(1)->geometry().bottom()) + 6;
    if (bottom > height())
        setFixedSize(width(), bottom);
}

void CDlgShowFAQ::OnCtlColor()
{
    // The range includes 1170, which no table entry uses, so the loop has to pass over ids that
    // yield no label.
    for (int id = 1155; id <= 1176; ++id) {
        auto* text = Control<QLabel>(id);
        if (!text)
            continue;
        // Questions are bold and other labels normal: 1157 is in kQuestionIds, its answer 1165 is
        // not.
        const bool question = std::find(std::begin(kQuestionIds), std::end(kQuestionIds), id) != std::end(kQuestionIds);
        text->setFont(question ? m_boldFont : m_normalFont);
    }
    // Runs with the new fonts in place and before PlaceLinks, which starts from the label geometry
    // it finds at that moment.
    FitFixedTexts();
}

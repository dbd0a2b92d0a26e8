#include "ui/dialogs/DialogTemplate.h"

#include "ui/controls/HyperLink.h"
#include "ui/skin/SkinMetrics.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>
#include <algorithm>
#include <vector>

namespace {

// The template's width of a control in pixels, kept so that fitting a text
// again starts from the box the template gave.
constexpr char kTemplateWidth[] = "pwTemplateWidth";
// How many pixels a box grew to hold its text (0 or absent: none).
constexpr char kGrownBy[] = "pwGrownBy";

// How much wider a word-wrapped text must be to fit its lines into the
// box's height; 0 when it fits, or when no width up to `room` would do.
int WrappedShortfall(const QLabel* label, int room)
{
    const QFontMetrics metrics(label->font());
    for (int width = label->width(); width <= room; ++width) {
        const QRect needed =
            metrics.boundingRect(QRect(0, 0, width, 100000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                 label->text());
        if (needed.height() <= label->height() && needed.width() <= width)
            return width - label->width();
    }
    return 0;
}

// The width a text needs beyond the space its control gives it; 0 when it
// fits. Push buttons are left alone: they centre short captions.
int TextShortfall(const QWidget* control, int room)
{
    const QString text = FixedText(control);
    if (text.isEmpty() || qobject_cast<const QPushButton*>(control))
        return 0;
    const QFontMetrics metrics(control->font());
    const int textWidth = metrics.size(0, text).width();
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        if (label->wordWrap())
            return WrappedShortfall(label, room);
        return std::max(0, textWidth - label->contentsRect().width());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        const bool radio = qobject_cast<const QRadioButton*>(button) != nullptr;
        const QRect contents =
            button->style()->subElementRect(radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents,
                                            &option, button);
        return std::max(0, textWidth - contents.width());
    }
    return std::max(0, textWidth - control->width());
}

QLabel* MakeText(QWidget* parent, const QString& caption)
{
    auto* label = new QLabel(TemplateText(caption), parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

QString FixedText(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (const auto* link = qobject_cast<const HyperLink*>(control))
        return link->LinkText();
    return {};
}

QString TemplateText(const QString& text)
{
    QString result = text;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return result;
}

CTemplateDialog::CTemplateDialog(QWidget* parent, QSize clientDlu, const QString& caption,
                                 std::span<const ControlSpec> controls)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(caption);
    setFont(DialogFont());
    setFixedSize(DluToPx(clientDlu));
    setSizeGripEnabled(false);
    for (const ControlSpec& spec : controls)
        CreateControl(spec);
    FitFixedTexts();
    SetReadingTabOrder();
    // Qt would otherwise make the first push button in the focus chain the
    // default, which in some templates is Cancel: Enter must mean OK.
    const QList<QPushButton*> buttons = findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
    const bool hasDefault = std::any_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isDefault(); });
    if (auto* ok = Control<QPushButton>(1); ok && !hasDefault)
        ok->setDefault(true);
}

void CTemplateDialog::SetReadingTabOrder()
{
    std::vector<QWidget*> stops;
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->focusPolicy() & Qt::TabFocus)
            stops.push_back(control);
    }
    std::sort(stops.begin(), stops.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    // Controls whose tops lie within half a row's height of the row's first
    // control read as one row, left to right.
    std::vector<QWidget*> ordered;
    for (std::size_t begin = 0; begin < stops.size();) {
        const QWidget* first = stops[begin];
        std::size_t end = begin + 1;
        while (end < stops.size() && stops[end]->y() < first->y() + std::max(1, first->height() / 2))
            ++end;
        std::stable_sort(stops.begin() + begin, stops.begin() + end,
                         [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        ordered.insert(ordered.end(), stops.begin() + begin, stops.begin() + end);
        begin = end;
    }
    for (std::size_t i = 1; i < ordered.size(); ++i)
        setTabOrder(ordered[i - 1], ordered[i]);
}

QWidget* CTemplateDialog::Control(int id) const
{
    return findChild<QWidget*>(QString::number(id));
}

void CTemplateDialog::CreateControl(const ControlSpec& spec)
{
    const QString caption = spec.caption ? QString::fromUtf16(spec.caption) : QString();
    QRect box = DluToPx(QRect(spec.x, spec.y, spec.width, spec.height));
    QWidget* control = nullptr;
    switch (spec.kind) {
    case ControlKind::PushButton:
    case ControlKind::DefaultButton: {
        auto* button = new QPushButton(caption, this);
        button->setDefault(spec.kind == ControlKind::DefaultButton);
        control = button;
        break;
    }
    case ControlKind::CheckBox:
        control = new QCheckBox(caption, this);
        break;
    case ControlKind::RadioGroupStart:
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(caption, this);
        if (spec.kind == ControlKind::RadioGroupStart || !m_radioGroup)
            m_radioGroup = new QButtonGroup(this);
        m_radioGroup->addButton(radio);
        control = radio;
        break;
    }
    case ControlKind::Text:
        control = MakeText(this, caption);
        break;
    case ControlKind::Picture:
        control = new QLabel(this);
        break;
    case ControlKind::DropDownList: {
        auto* combo = new QComboBox(this);
        // The template's height is that of the dropped list; the closed box
        // is as tall as the font makes it.
        const int closedHeight = combo->sizeHint().height();
        const int itemHeight = std::max(1, QFontMetrics(font()).height());
        combo->setMaxVisibleItems(std::max(1, (box.height() - closedHeight) / itemHeight));
        box.setHeight(closedHeight);
        control = combo;
        break;
    }
    case ControlKind::PasswordEdit: {
        auto* edit = new QLineEdit(this);
        edit->setEchoMode(QLineEdit::Password);
        control = edit;
        break;
    }
    case ControlKind::Slider: {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setTickPosition(QSlider::NoTicks);
        // The value follows the thumb in a tool tip while it is dragged.
        connect(slider, &QSlider::sliderMoved, slider,
                [slider](int value) { QToolTip::showText(QCursor::pos(), QString::number(value), slider); });
        control = slider;
        break;
    }
    case ControlKind::Link: {
        auto* link = new HyperLink(this);
        link->SetLinkText(caption);
        control = link;
        break;
    }
    }
    if (spec.id >= 0)
        control->setObjectName(QString::number(spec.id));
    control->setGeometry(box);
    control->setProperty(kTemplateWidth, box.width());
}

void CTemplateDialog::FitFixedTexts()
{
    for (QWidget* control : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QVariant templateWidth = control->property(kTemplateWidth);
        if (!templateWidth.isValid())
            continue;
        // A box of two lines or more breaks its text into lines; a one-line
        // box keeps it whole and grows instead.
        if (auto* label = qobject_cast<QLabel*>(control); label && label->pixmap().isNull())
            label->setWordWrap(label->height() >= 2 * QFontMetrics(label->font()).lineSpacing());
        control->resize(templateWidth.toInt(), control->height());
        const int room = std::max(width() - control->x(), control->width());
        const int grown = std::min(control->width() + TextShortfall(control, room), room);
        control->setProperty(kGrownBy, grown - control->width());
        control->resize(grown, control->height());
    }
}

void CTemplateDialog::setVisible(bool visible)
{
    if (visible && !isVisible())
        OnInitDialog();
    QDialog::setVisible(visible);
}

void CTemplateDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (button->isDefault() && button->isVisible()) {
            QDialog::keyPressEvent(event);
            return;
        }
    }
    // Without a default button, Enter is the OK command: the button with id 1
    // when there is one, otherwise the dialog just ends with OK.
    if (auto* ok = Control<QPushButton>(1); ok && ok->isVisible()) {
        if (ok->isEnabled())
            ok->click();
        return;
    }
    accept();
}

/*
 * Draws buttons from a strip of four frames side by side and runs a group of two radio buttons
 * built on them. Mouse and state changes set flags and ask for a repaint; the paint then asks the
 * virtual FrameIndex which frame to copy, so radio buttons differ in that choice alone. In the
 * group, a click arrives at SelectById, which sets both checked flags and then acts on the choice.
 * Descriptors must be added before CreateButtons, which reads them once to build the buttons.
 */
#include "ui/controls/HoverButtonEx.h"

#include "ui/skin/SkinArt.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QToolTip>

CHoverButtonEx::CHoverButtonEx(QWidget* parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
}

bool CHoverButtonEx::LoadStripBitmap(int bitmapId)
{
    LoadStripBitmap(SkinBitmap(bitmapId));
    // Set after the call above, because the pixmap overload resets stripId_ to 0.
    stripId_ = bitmapId;
    return true;
}

bool CHoverButtonEx::LoadStripBitmap(const QPixmap& strip)
{
    strip_ = strip;
    stripId_ = 0;
    // Whole division: a strip 102 pixels wide gives frames of 25, and its last two columns are not
    // drawn. A strip under 4 pixels wide gives 0, which leaves the size alone and makes paintEvent
    // draw an ordinary push button.
    frameWidth_ = strip.width() / 4;
    frameHeight_ = strip.height();
    if (frameWidth_ > 0 && frameHeight_ > 0)
        setFixedSize(frameWidth_, frameHeight_);
    update();
    return true;
}

void CHoverButtonEx::SetToolTipText(const QString& text, bool activate)
{
    // Returns before the flag is stored, so an empty text leaves an earlier tip as it was, even
    // with activate false.
    if (text.isEmpty())
        return;
    toolTipText_ = text;
    toolTipActive_ = activate;
}

void CHoverButtonEx::EnableButton(bool enable)
{
    setEnabled(enable);
    enabled_ = enable;
    update();
}

void CHoverButtonEx::SetChecked(bool checked)
{
    checked_ = checked;
    update();
}

int CHoverButtonEx::FrameIndex() const
{
    // The order decides: disabled wins over pressed, and pressed over hover or checked.
    if (!isEnabled())
        return 3;
    if (isDown())
        return 1;
    return (hover_ || checked_) ? 2 : 0;
}

// The strip is read in another order here: unchecked, checked, disabled unchecked, disabled
// checked.
int CRadioButton::FrameIndex() const
{
    if (isEnabled())
        return checked_ ? 1 : 0;
    return checked_ ? 3 : 2;
}

CRadioButton::CRadioButton(QWidget* parent) : CHoverButtonEx(parent) {}

void CHoverButtonEx::DrawItem(QPainter& painter)
{
    const int frame = FrameIndex();
    // A catalogued strip is drawn afresh for a scaled screen, so it stays sharp.
    const QPixmap strip = stripId_ != 0 ? SkinBitmapForRatio(stripId_, devicePixelRatioF()) : strip_;
    const qreal scale = strip.devicePixelRatio();
    // The source rectangle counts the pixmap's own pixels, hence the scale: at ratio 2, frame 2 of
    // a catalogued strip with 25-pixel frames starts at 100.
    painter.drawPixmap(QRectF(rect()), strip,
                       QRectF(frame * frameWidth_ * scale, 0, frameWidth_ * scale, frameHeight_ * scale));
}

void CHoverButtonEx::paintEvent(QPaintEvent*)
{
    if (frameWidth_ <= 0 || frameHeight_ <= 0) {
        // Without a strip the button is an ordinary push button.
        QStylePainter painter(this);
        QStyleOptionButton option;
        option.initFrom(this);
        option.text = text();
        option.icon = icon();
        option.iconSize = iconSize();
        option.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
        painter.drawControl(QStyle::CE_PushButton, option);
        return;
    }
    QPainter painter(this);
    DrawItem(painter);
}

void CHoverButtonEx::OnMouseHover()
{
    // The pointer crossing our window must not take the focus from the
    // program the user works in, so nothing is activated here.
    hover_ = true;
    update();
    if (toolTipActive_ && !toolTipText_.isEmpty())
        QToolTip::showText(mapToGlobal(QPoint(0, height())), toolTipText_, this, rect());
}

void CHoverButtonEx::OnMouseLeave()
{
    hover_ = false;
    if (toolTipActive_)
        QToolTip::hideText();
    update();
}

void CHoverButtonEx::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    OnMouseHover();
}

void CHoverButtonEx::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    OnMouseLeave();
}

BtnEx::BtnEx(QObject* parent) : QObject(parent) {}

BtnEx::~BtnEx()
{
    // A button its parent window has already destroyed reads as null here, so it is not deleted
    // twice.
    for (QPointer<CRadioButton>& button : buttons_)
        delete button.data();
}

void BtnEx::AddButton(int id, int bitmap1, int bitmap2, int bitmap3, int bitmap4, int index, int left, int top,
                      int right, int bottom)
{
    // The right and bottom edges are exclusive, while QRect's corner points are inclusive: left 10
    // and right 30 give a width of 20.
    descriptors_.push_back(
        {index, id, {bitmap1, bitmap2, bitmap3, bitmap4}, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1))});
}

void BtnEx::CreateButtons(QWidget* parent)
{
    // Descriptors after the second get no button.
    for (std::size_t i = 0; i < 2 && i < descriptors_.size(); ++i) {
        const ButtonDescriptor& descriptor = descriptors_[i];
        QRect rect = descriptor.rect;
        // A spacing of -1 keeps the second rectangle as given; another value moves it down by that
        // many pixels.
        if (spacing_ != -1 && i == 1)
            rect.translate(0, spacing_);
        auto* button = new CRadioButton(parent);
        button->setObjectName(QString::number(descriptor.id));
        button->setGeometry(rect);
        if (descriptor.bitmapIds[0] != 0) {
            button->SetHorizontalStrip(true);
            button->LoadStripBitmap(descriptor.bitmapIds[0]);
            button->SetOwner(this);
        }
        // Copied for the lambda, which outlives this reference into the vector.
        const int id = descriptor.id;
        connect(button, &QAbstractButton::clicked, this, [this, id] { SelectById(id); });
        button->show();
        buttons_[i] = button;
    }
    if (buttons_[0]) {
        selectedId_ = descriptors_[0].id;
        // Checked directly, not through SelectById, so creating the group does not run the
        // all-pages handler.
        buttons_[0]->SetChecked(true);
    }
}

int BtnEx::GetCheckedId() const
{
    // Asks the buttons themselves; 0 means that none is checked.
    for (std::size_t i = 0; i < 2 && i < descriptors_.size(); ++i)
        if (buttons_[i] && buttons_[i]->IsChecked())
            return descriptors_[i].id;
    return 0;
}

void BtnEx::SelectById(int id)
{
    selectedId_ = id;
    for (std::size_t i = 0; i < 2 && i < descriptors_.size(); ++i) {
        CRadioButton* button = buttons_[i];
        if (!button)
            continue;
        // An id that matches neither descriptor unchecks both buttons.
        const bool selected = descriptors_[i].id == id;
        button->SetChecked(selected);
        if (!selected)
            continue;
        if (i == 1) {
            if (QWidget* parent = button->parentWidget())
                if (QWidget* edit = parent->findChild<QWidget*>(QStringLiteral("1019")))
                    edit->setFocus(Qt::OtherFocusReason);
        } else if (allPagesHandler_) {
            // Runs before the loop reaches the second button, which may still be checked.
            // GetCheckedId already gives the first id, since it looks from the front.
            allPagesHandler_();
        }
    }
    RedrawButtons();
}

void BtnEx::EnableButtons(bool enable)
{
    for (const QPointer<CRadioButton>& button : buttons_)
        if (button)
            button->EnableButton(enable);
}

void BtnEx::RedrawButtons()
{
    for (const QPointer<CRadioButton>& button : buttons_)
        if (button)
            button->repaint();
}

CRadioButton* BtnEx::Button(int which) const
{
    return (which == 0 || which == 1) ? buttons_[which].data() : nullptr;
}

bool PressFocusedPushButton(QWidget* widget)
{
    auto* button = qobject_cast<CHoverButtonEx*>(widget);
    // A radio button passes the first cast because it derives from CHoverButtonEx, so it is ruled
    // out separately. A null widget fails the first cast.
    if (!button || qobject_cast<CRadioButton*>(button) || !button->hasFocus())
        return false;
    if (button->isEnabled() && button->isVisible())
        button->click();
    return true;
}

// Push buttons and radio buttons drawn from a four-frame bitmap strip (normal,
// pressed, hover or checked, disabled), and the group that owns the two radio
// buttons of the page-range choice. Children of their owner window, which
// owns them; UI thread only.
#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

class BtnEx;

class CHoverButtonEx : public QAbstractButton {
    Q_OBJECT
public:
    explicit CHoverButtonEx(QWidget* parent = nullptr);

    // Takes the strip of the artwork with this resource number; the button
    // becomes one frame large, its position kept. Returns true.
    bool LoadStripBitmap(int bitmapId);
    bool LoadStripBitmap(const QPixmap& strip);
    // Nothing for an empty text; otherwise the tip shown while the pointer
    // rests on the button (when active).
    void SetToolTipText(const QString& text, bool activate = true);
    void EnableButton(bool enable);

    // A tool whose mode is active: drawn like hover. Not Qt's checkable
    // state, so a click never changes it.
    void SetChecked(bool checked);
    bool IsChecked() const { return checked_; }
    bool IsHovered() const { return hover_; }
    QSize FrameSize() const { return {frameWidth_, frameHeight_}; }

    void SetHorizontalStrip(bool horizontal) { horizontalStrip_ = horizontal; }

protected:
    // The strip frame for the current state.
    virtual int FrameIndex() const;
    void DrawItem(QPainter& painter);
    void OnMouseHover();
    void OnMouseLeave();

    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

    bool hover_ = false;
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    QPixmap strip_;
    // The catalogue number the strip came from, or 0 for a strip given as is.
    int stripId_ = 0;
    bool horizontalStrip_ = false;
    bool enabled_ = true;
    bool checked_ = false;
    QString toolTipText_;
    bool toolTipActive_ = false;
};

// Enter (either key) on a focused push button clicks it, as on every desktop
// (Space already does); radio buttons are not push buttons. True when
// `widget` is such a button with the focus, clicked when it is enabled.
bool PressFocusedPushButton(QWidget* widget);

// One radio button of a BtnEx group: checked means selected, and hover does
// not change the picture.
class CRadioButton : public CHoverButtonEx {
    Q_OBJECT
public:
    explicit CRadioButton(QWidget* parent = nullptr);
    void SetOwner(BtnEx* owner) { owner_ = owner; }
    BtnEx* Owner() const { return owner_; }

protected:
    int FrameIndex() const override;

private:
    BtnEx* owner_ = nullptr;
};

// Owns the descriptors and exactly two radio buttons, created as children of
// the parent at the descriptors' rectangles. Its selection rules are its own
// (not a QButtonGroup's): selecting the second moves the focus into the
// parent's page-range edit ("1019"), selecting the first runs the all-pages
// handler.
class BtnEx : public QObject {
    Q_OBJECT
public:
    struct ButtonDescriptor {
        int index;
        int id;
        int bitmapIds[4];
        QRect rect;  // in the parent's client coordinates
    };

    explicit BtnEx(QObject* parent = nullptr);
    ~BtnEx() override;

    void AddButton(int id, int bitmap1, int bitmap2, int bitmap3, int bitmap4, int index, int left, int top,
                   int right, int bottom);
    void CreateButtons(QWidget* parent);
    int GetCheckedId() const;
    void SelectById(int id);
    void EnableButtons(bool enable);
    void RedrawButtons();

    void SetSpacing(int spacing) { spacing_ = spacing; }
    void SetAllPagesHandler(std::function<void()> handler) { allPagesHandler_ = std::move(handler); }
    CRadioButton* Button(int which) const;  // 0 or 1; null before CreateButtons

private:
    std::vector<ButtonDescriptor> descriptors_;
    int selectedId_ = 0;
    int spacing_ = -1;
    // Children of the parent window; the group deletes them when it goes
    // first.
    QPointer<CRadioButton> buttons_[2];
    std::function<void()> allPagesHandler_;
};

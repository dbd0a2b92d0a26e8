// The flat check box drawn with a state icon at its left and its caption
// beside it ("Apply to all imported files"). Owned by its parent window; UI
// thread only.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <optional>

class CButtonST : public QAbstractButton {
    Q_OBJECT
public:
    // Background and text for the pointer over or pressed (active), the
    // pointer elsewhere (inactive) and the keyboard focus.
    enum ColorIndex { ColorActiveBackground, ColorActiveText, ColorInactiveBackground, ColorInactiveText,
                      ColorFocusBackground, ColorFocusText, ColorCount };
    enum StateIcon { IconActive, IconInactive, IconDisabledUnchecked, IconDisabledChecked, IconCount };

    explicit CButtonST(QWidget* parent = nullptr);

    // The program's four state icons: 226 checked, 227 unchecked, 229
    // disabled and unchecked, 228 disabled and checked.
    void LoadStateIcons();
    // Returns 1 when an icon cannot be used (all icons are dropped), else 0.
    int SetIcons(const QPixmap& active, const QPixmap& inactive, const QPixmap& disabledUnchecked,
                 const QPixmap& disabledChecked);
    // A font of the face, `height` pixels high.
    void CreateCaptionFont(const QString& faceName, int height, bool underline, bool italic);
    void SetColor(ColorIndex index, const QColor& color);
    QColor GetColor(ColorIndex index) const { return colors_[index]; }
    void SetCaption(const QString& caption);
    bool IsMouseOver() const { return mouseOver_; }

protected:
    void DrawItem(QPainter& painter);
    void DrawBackground(QPainter& painter);
    QRect DrawIcon(QPainter& painter);
    void DrawCaption(QPainter& painter, const QRect& captionArea);

    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString caption_;
    std::optional<QFont> captionFont_;
    int imageMarginX_ = 3;
    int imageMarginY_ = 3;
    QColor colors_[ColorCount];
    bool mouseOver_ = false;
    QPixmap icons_[IconCount];
};

// The drop-down list whose closed face is a bitmap with the current text
// centred on it; the drop-down list itself is Qt's. Owned by its parent
// window; UI thread only.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <optional>

class ComboBoxEx : public QComboBox {
    Q_OBJECT
public:
    explicit ComboBoxEx(QWidget* parent = nullptr);

    // A font of the face, `height` pixels high.
    void CreateTextFont(const QString& faceName, bool underline, int height);
    void SetFaceBitmaps(int faceId, int disabledFaceId);
    void SetTextColors(const QColor& text, const QColor& disabledText);
    // The owner sets it while it keeps the control disabled.
    void SetDisabledLook(bool disabledLook);
    bool DisabledLook() const { return disabledLook_; }

    // Where the text goes: the client rectangle moved down a pixel, leaving
    // the arrow of the face (its rightmost 14 pixels) free.
    QRect TextRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QFont> textFont_;
    int faceId_ = 219;
    int disabledFaceId_ = 217;
    QColor textColor_;
    QColor disabledTextColor_;
    bool disabledLook_ = false;
};

// A group box with an etched frame whose top line runs through the middle of
// the caption, or (frame style None) the caption alone. The caption is
// measured once; a new text keeps the old gap until SetDefaultFont. Owned by
// its parent window; UI thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

class CXGroupBox : public QWidget {
    Q_OBJECT
public:
    enum class FrameStyle { Etched, None };

    explicit CXGroupBox(QWidget* parent = nullptr);

    void SetText(const QString& text);
    QString Text() const { return text_; }
    void SetCaptionColor(const QColor& color);
    void SetFrameStyle(FrameStyle style);
    // "Arial" 9 pt at 96 dpi; the caption is measured again at the next paint.
    void SetDefaultFont();

    // The caption's height + 1 as of the last paint (1 without a caption);
    // −1 before the first paint.
    int CaptionHeight() const { return halfCaptionHeight_ < 0 ? -1 : captionHeight_; }
    // The width of the gap cut into the frame line (0 without one).
    int CaptionGapWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont CaptionFont() const;

    QString text_;
    std::optional<QFont> captionFont_;
    QColor captionColor_;
    QColor backgroundColor_;
    int captionLeftMargin_ = 8;
    int captionVerticalOffset_ = 0;
    int halfCaptionHeight_ = -1;
    int captionHeight_ = 0;
    // The measured caption; 0 = not yet measured.
    int captionWidth_ = 0;
    int captionTextHeight_ = 0;
    bool showDisabled_ = true;
    FrameStyle frameStyle_ = FrameStyle::Etched;
};

// Skinned scroll bars around a Qt scroll area (the file list). The area keeps
// the range, page and position of its bars and shows or hides them; the
// skinned bars only paint and handle the pointer, moving the slider's value
// so that the area follows. Owned by the scroll area; UI thread only.
#pragma once

#include "ui/controls/SkinScrollCore.h"

#include <QObject>
#include <QPixmap>
#include <QScrollBar>

class QAbstractScrollArea;

class CSkinScrollBar : public QScrollBar {
    Q_OBJECT
public:
    explicit CSkinScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

    // The skin belongs to the frame; the bar is one part size thick.
    void SetBitmap(const QPixmap& skin);
    // The slider's values in the system scroll bar's terms: the maximum
    // counts the last page.
    ScrollValues Values() const;
    ScrollBarLayout Layout() const { return core_.Layout(); }
    void OnTimer(int timerId) { core_.OnTimer(timerId); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void sliderChange(SliderChange change) override;

private:
    void Send(int code, int position);

    SkinScrollCore core_;
};

class CSkinScrollWnd : public QObject {
    Q_OBJECT
public:
    // Puts two skinned bars and a skinned corner on the area; null for a
    // null area. The wrapper is a child of the area and lives as long.
    static CSkinScrollWnd* AttachTo(QAbstractScrollArea* control, const QPixmap& skin);

    CSkinScrollBar* VerticalBar() const { return vertical_; }
    CSkinScrollBar* HorizontalBar() const { return horizontal_; }
    int Thickness() const { return thickness_; }

private:
    explicit CSkinScrollWnd(QAbstractScrollArea* control);

    int thickness_ = 16;
    CSkinScrollBar* horizontal_ = nullptr;
    CSkinScrollBar* vertical_ = nullptr;
};

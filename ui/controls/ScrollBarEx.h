// A scroll bar painted from the skin (bitmap 131) that reports to its owner
// like a system scroll bar: Scroll(code, track position) with the scroll codes
// of SkinScrollCore.h, emitted directly, so the owner's handler has run when
// the emitting call returns. The owner keeps the scroll values with
// SetScrollInfo; the bar never moves its own position. UI thread only.
#pragma once

#include "ui/controls/SkinScrollCore.h"

#include <QAbstractSlider>

struct ScrollBarInfo {
    int mask = 0;
    int minimum = 0;
    int maximum = 0;
    int page = 0;
    int position = 0;
    int trackPosition = 0;
};

class ScrollBarEx : public QAbstractSlider {
    Q_OBJECT
public:
    explicit ScrollBarEx(Qt::Orientation orientation, QWidget* parent = nullptr);

    // Takes bitmap 131; the bar becomes one part size thick (15 pixels),
    // keeping its position and length.
    void LoadSkin();
    void LoadSkin(const QPixmap& skin);
    int PartSize() const { return core_.PartSize(); }

    // Stores what the mask names, unchecked; with redraw the track and the
    // thumb are drawn again in their normal look. Returns true.
    bool SetScrollInfo(int mask, int minimum, int maximum, int page, int position, bool redraw = true);
    ScrollBarInfo GetScrollInfo(int mask) const;

    ScrollBarLayout Layout() const { return core_.Layout(); }
    int HitTest(QPoint point) const;
    bool IsDragging() const { return core_.IsDragging(); }
    bool IsTimerActive(int timerId) const { return core_.IsTimerActive(timerId); }
    // The timers' handler, also for tests that drive the timers themselves.
    void OnTimer(int timerId) { core_.OnTimer(timerId); }

signals:
    void Scroll(int code, int trackPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    // A wheel turned over the bar goes on to the owner, as over a system bar.
    void wheelEvent(QWheelEvent* event) override;

private:
    ScrollValues values_;
    SkinScrollCore core_;
};

// A progress bar drawn from two bitmaps as large as the control: the
// background, and the fill over the finished share. Owned by its parent
// window; UI thread only.
#pragma once

#include <QPixmap>
#include <QWidget>

class CBmpProgCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CBmpProgCtrl(QWidget* parent = nullptr);

    void SetBitmaps(const QPixmap& background, const QPixmap& fill);
    void SetRange(int minimum, int maximum);
    // Refuses a position outside the range (false, the old one kept). Does
    // not repaint: the caller invalidates the control.
    bool SetPos(int position);
    int GetPos() const { return position_; }
    // The width the fill covers at the current position.
    int FillWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
    QPixmap background_;
    QPixmap fill_;
};

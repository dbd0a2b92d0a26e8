// The file list's header, painted from three one-pixel-wide bitmaps (133 the
// middle, 134 the edge between columns, 132 the right edge of the last
// column) with dark blue titles. Owned by its list; UI thread only.
#pragma once

#include <QHeaderView>

class CSkinHeaderCtrl : public QHeaderView {
    Q_OBJECT
public:
    explicit CSkinHeaderCtrl(Qt::Orientation orientation = Qt::Horizontal, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The title area of a section: its rectangle shrunk by 2 pixels a side.
    static QRect TitleRect(const QRect& section) { return section.adjusted(2, 2, -2, -2); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QFont headerFont_;
};

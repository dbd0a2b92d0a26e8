/*
 * Draws a table header from skin pictures in place of the style's own look. paintEvent walks the
 * sections in visual order, skips hidden ones and hands those touching the dirty area to
 * paintSection, which picks the edge pictures by the section's place among the visible ones.
 */
#include "ui/controls/SkinHeaderCtrl.h"

#include "ui/skin/SkinArt.h"
#include "ui/skin/SkinColors.h"
#include "ui/skin/SkinMetrics.h"

#include <QPaintEvent>
#include <QPainter>

CSkinHeaderCtrl::CSkinHeaderCtrl(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent), headerFont_(MakeFont(QStringLiteral("Arial"), 16))
{
    setFont(headerFont_);
}

QSize CSkinHeaderCtrl::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    // The cast drops the fraction: a base height of 24 gives 32.4, so 32.
    size.setHeight(static_cast<int>(static_cast<float>(size.height()) * 1.35f));
    return size;
}

void CSkinHeaderCtrl::paintEvent(QPaintEvent* event)
{
    // White where no section reaches, each section from its pictures.
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    for (int visual = 0; visual < count(); ++visual) {
        const int logical = logicalIndex(visual);
        if (isSectionHidden(logical))
            continue;
        const QRect section = orientation() == Qt::Horizontal
                                  ? QRect(sectionViewportPosition(logical), 0, sectionSize(logical), height())
                                  : QRect(0, sectionViewportPosition(logical), width(), sectionSize(logical));
        if (section.intersects(event->rect()))
            paintSection(&painter, section, logical);
    }
}

void CSkinHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int section) const
{
    if (!rect.isValid())
        return;
    // The ends are searched among visible sections, so the closing edge follows when columns are
    // hidden or moved. With three columns and the last one hidden, visual index 1 gets picture 132
    // on its right.
    const int visual = visualIndex(section);
    int firstVisual = -1;
    int lastVisual = -1;
    for (int v = 0; v < count(); ++v) {
        if (isSectionHidden(logicalIndex(v)))
            continue;
        if (firstVisual < 0)
            firstVisual = v;
        lastVisual = v;
    }
    // The pictures cover the header's top 32 pixels.
    const int pictureHeight = 32;
    const QPixmap middle = SkinBitmap(133);
    painter->drawPixmap(QRect(rect.left(), rect.top(), 1, pictureHeight), SkinBitmap(visual == firstVisual ? 133 : 134));
    // One column at each side is left for the edge pictures: a section 100 wide at x = 0 has edges
    // at 0 and 99 and this stretch from 1 to 98.
    painter->drawPixmap(QRect(rect.left() + 1, rect.top(), rect.width() - 2, pictureHeight), middle);
    painter->drawPixmap(QRect(rect.right(), rect.top(), 1, pictureHeight),
                        SkinBitmap(visual == lastVisual ? 132 : 133));

    const QString title = model() ? model()->headerData(section, orientation(), Qt::DisplayRole).toString()
                                  : QString();
    const QRect titleRect = TitleRect(rect);
    // The same painter serves the next section, so the font and pen are put back afterwards.
    painter->save();
    painter->setFont(headerFont_);
    painter->setPen(ColorFromColorRef(0x7A410A));
    const QString shown = painter->fontMetrics().elidedText(title, Qt::ElideRight, titleRect.width());
    painter->drawText(titleRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
    painter->restore();
}

/*
 * Builds the shared labels and background of the update windows; callers pass dialog units, which
 * are converted to pixels here.
 */
#include "update/UpdateLook.h"

#include "ui/skin/SkinMetrics.h"

#include <QLabel>
#include <QPainter>

QLabel* AddUpdateText(QWidget* parent, int id, QRect dialogUnits, const QString& text)
{
    auto* label = new QLabel(text, parent);
    // A negative id leaves the label without an object name, as for fixed captions.
    if (id >= 0)
        label->setObjectName(QString::number(id));
    label->setGeometry(DluToPx(dialogUnits));
    label->setFont(MakeFont(QStringLiteral("Arial"), 15));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(103, 92, 92));
    label->setPalette(palette);
    return label;
}

void PaintDialogBackground(QWidget& window)
{
    QPainter painter(&window);
    painter.fillRect(window.rect(), QColor(244, 244, 244));
}

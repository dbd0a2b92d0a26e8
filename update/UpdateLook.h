// The look both update windows share: the light background and the brown
// texts in "Arial" of LOGFONT height 15. UI thread only.
#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QWidget;

// A text control at a place in dialog units, named by its id when it has one.
QLabel* AddUpdateText(QWidget* parent, int id, QRect dialogUnits, const QString& text);
// Fills the whole window with the update windows' background.
void PaintDialogBackground(QWidget& window);

#include "ui/dialogs/MessageBox.h"

#include "ui/dialogs/DialogTemplate.h"

#include <QMessageBox>

int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, MessageBoxButtons buttons)
{
    QMessageBox box(QMessageBox::NoIcon, caption, TemplateText(text),
                    buttons == MB_OKCANCEL ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, parent);
    // A file name or other outside text inside a message never turns into markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
}

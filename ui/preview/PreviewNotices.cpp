#include "ui/preview/PreviewNotices.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

bool ShowTableEditNotice(QWidget* parent)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Notice"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(QStringLiteral("    Please make sure that table area is correct before you edit the table "
                                           "structures. Once you adjust the table area again, the rows and columns "
                                           "you add will be removed."));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* box = new QCheckBox(QStringLiteral("Do not show this again."));
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    layout->addWidget(buttons);
    dialog.resize(300, 130);
    dialog.exec();
    // However the notice was closed, the box's state counts.
    return box->isChecked();
}

bool AskSwitchToBorderQuestion(QWidget* parent)
{
    QMessageBox box(parent);
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(QStringLiteral("Notice:"));
    box.setText(QString::fromUtf8(
        "    When you choose \u2018Detect table base on data structures\u2019, manually mark table area will not affect "
        "output results. Please mark or add table area when you select \u2018Detect table base on table borders\u2019.\r\n"
        "    Would you select 'Detect table base on table borders now?'"));
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

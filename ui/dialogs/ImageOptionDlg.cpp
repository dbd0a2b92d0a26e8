/*
 * Lets the user pick an image size as a percentage on a slider while the caller works in dpi.
 * OnInitDialog converts m_resolution to percent, the label follows the slider, and OnOK converts
 * back.
 */
#include "ui/dialogs/ImageOptionDlg.h"

#include "ui/skin/SkinMetrics.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace {

constexpr ControlSpec kControls[] = {
    {1097, ControlKind::Slider, nullptr, 46, 11, 137, 15},
    {-1, ControlKind::Text, u"Image size:", 7, 15, 38, 8},
    {1100, ControlKind::Text, u"100%", 187, 16, 20, 8},
    {1098, ControlKind::CheckBox, u"Apply to all files(Convert to images only)", 7, 39, 145, 10},
    {2, ControlKind::PushButton, u"Cancel", 157, 63, 50, 14},
    {1, ControlKind::PushButton, u"OK", 102, 63, 50, 14},
};

}  // namespace

CImageOptionDlg::CImageOptionDlg(QWidget* parent)
    : CTemplateDialog(parent, QSize(214, 84), QStringLiteral("Image Option"), kControls)
{
    m_slider = Control<QSlider>(1097);
    // The slider clamps to this range: 600 dpi would be 625 %, opens at 400 % and is stored by OK
    // as 384 dpi.
    m_slider->setRange(50, 400);
    connect(m_slider, &QSlider::valueChanged, this, &CImageOptionDlg::OnCustomDrawSlider);
    connect(Control<QPushButton>(1), &QPushButton::clicked, this, &CImageOptionDlg::OnOK);
    connect(Control<QPushButton>(2), &QPushButton::clicked, this, &QDialog::reject);
}

int CImageOptionDlg::ResolutionToPercent(int dpi)
{
    // Multiplying first matters in integer arithmetic: 144 dpi gives 14400 / 96 = 150, while
    // dividing first would give 100.
    return dpi * 100 / 96;
}

int CImageOptionDlg::PercentToResolution(int percent)
{
    return percent * 96 / 100;
}

void CImageOptionDlg::OnInitDialog()
{
    m_slider->setValue(ResolutionToPercent(m_resolution));
    // valueChanged is not sent when the value stays the same. At 48 dpi the slider already stands
    // at 50, so without this call the label would keep its "100%".
    OnCustomDrawSlider();
    Control<QAbstractButton>(1098)->setChecked(true);
}

void CImageOptionDlg::OnCustomDrawSlider()
{
    Control<QLabel>(1100)->setText(QString::number(m_slider->value()) + QLatin1Char('%'));
}

void CImageOptionDlg::OnOK()
{
    m_applyToAll = Control<QAbstractButton>(1098)->isChecked();
    m_resolution = PercentToResolution(m_slider->value());
    accept();
}

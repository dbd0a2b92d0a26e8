/*
 * Shows tips on marking table and image areas, with a tutorial link for each. The constructor
 * looks up the controls it needs by id, and OnInitDialog then fills in the link targets and the
 * one label that has no text in the table.
 */
#include "ui/dialogs/GridTipsDlg.h"

#include "ui/controls/HyperLink.h"
#include "ui/dialogs/MakerLinks.h"

#include <QLabel>
#include <QPushButton>

namespace {

// The sentence that 1153 begins ends in 1154, which starts at 117, right where 1153 (101 plus 17)
// stops. Moving or rewording one of them means adjusting the other, and 1139 has to stay below
// both.
constexpr ControlSpec kControls[] = {
    {1, ControlKind::DefaultButton, u"OK", 268, 155, 50, 14},
    {-1, ControlKind::Text, u"Tips:", 13, 7, 16, 8},
    {1141, ControlKind::Text, u"In the built-in PDF reader, you can draw table or image areas.", 23, 16, 200, 8},
    {-1, ControlKind::Text, u"Table Areas", 23, 37, 39, 8},
    {1181, ControlKind::Text,
     u"    Click \u2018Show Table\u2019  button, the app will detect table data in current page automatically. If "
     u"auto detection is not correct, you can mark the table area manually, draw lines for columns and rows, merge "
     u"or split cells as you wish.",
     34, 48, 284, 26},
    {1138, ControlKind::Link, u"Learn More...", 34, 74, 45, 8},
    {1140, ControlKind::Text, u"Image Areas", 23, 90, 42, 8},
    {1153, ControlKind::Text,
     u"    You can mark image areas, selected areas will be captured and preserved as image in output Word, "
     u"PowerPoint, RTF and EPUB file. Selected image area will not be converted",
     34, 101, 284, 17},
    {1139, ControlKind::Link, u"Learn More...", 34, 138, 45, 8},
    {1154, ControlKind::Text, nullptr, 34, 117, 284, 17},
};

}  // namespace

CGridTipsDlg::CGridTipsDlg(QWidget* parent)
    : CTemplateDialog(parent, QSize(325, 176), QStringLiteral("Tips"), kControls)
{
    // OnInitDialog uses both link pointers without a check, so ids 1138 and 1139 must stay in the
    // table as links.
    m_imageAreasLink = Control<HyperLink>(1139);
    m_tableAreasLink = Control<HyperLink>(1138);
    m_okButton = Control<QPushButton>(1);
    m_headline = Control<QLabel>(1141);
    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
}

void CGridTipsDlg::OnInitDialog()
{
    m_tableAreasLink->SetLinkText(QStringLiteral("Learn More..."));
    // Only the path is fixed here; the host comes from the build setting through MakerWebAddress.
    m_tableAreasLink->SetTarget(MakerWebAddress(QStringLiteral("/product-tutorials/table-conversion-win.html")));
    m_imageAreasLink->SetLinkText(QStringLiteral("Learn More..."));
    m_imageAreasLink->SetTarget(
        MakerWebAddress(QStringLiteral("/knowledge-base/mark-image-areas-for-pdf-conversion-win.html")));
    // It completes the sentence of 1153.
    Control<QLabel>(1154)->setText(QStringLiteral("to Excel, CSV and Plain Text conversion."));
    // Comes last, once 1154 has its text.
    FitFixedTexts();
}

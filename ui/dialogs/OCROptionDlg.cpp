/*
 * Edits the OCR switch, its language and an apply-to-all flag. OnInitDialog copies the members
 * into the controls, and after that each user action writes its member at once, not on OK. The
 * members may therefore have changed when Cancel is pressed, and the dialog result is what tells
 * the caller whether to take them.
 */
#include "ui/dialogs/OCROptionDlg.h"

#include "ui/controls/HyperLink.h"
#include "ui/dialogs/MakerLinks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace {

constexpr ControlSpec kControls[] = {
    {1, ControlKind::DefaultButton, u"OK", 193, 162, 50, 14},
    {2, ControlKind::PushButton, u"Cancel", 249, 162, 50, 14},
    {1101, ControlKind::CheckBox, u"Perform OCR", 7, 6, 58, 10},
    {1102, ControlKind::CheckBox, u"Apply to all imported files.", 7, 40, 99, 10},
    {1104, ControlKind::Text, u"Language:", 18, 22, 35, 8},
    {1103, ControlKind::DropDownList, nullptr, 55, 20, 57, 110},
    {1105, ControlKind::Text, u"Tips", 7, 68, 14, 8},
    {1106, ControlKind::Text, u"Please be patient, OCR may take a longer time to process", 13, 79, 186, 8},
    {1107, ControlKind::Text, u"Improve accuracy by increasing scanning resolution up to 300 dpi or higher", 13, 93,
     240, 8},
    {1108, ControlKind::Text,
     u"Select picture areas (hold left click and drag an area) before conversion to improve result", 13, 107, 286, 8},
    {1109, ControlKind::Text, u"Rotate pages to the correct orientation can also improve output quality", 13, 121,
     229, 8},
    {1110, ControlKind::Link, u"Learn More...", 13, 136, 45, 8},
};

// The list index is what documents keep; the job turns it into a language code.
constexpr const char16_t* kLanguages[] = {u"Dutch",  u"English",    u"French",  u"German",  u"Italian",
                                          u"Polish", u"Portuguese", u"Russian", u"Spanish", u"Swedish"};

}  // namespace

OCROptionDlg::OCROptionDlg(QWidget* parent)
    : CTemplateDialog(parent, QSize(306, 183), QStringLiteral("OCR Option"), kControls)
{
    m_ocrBox = Control<QCheckBox>(1101);
    m_applyToAllBox = Control<QCheckBox>(1102);
    m_languageList = Control<QComboBox>(1103);
    m_learnMore = Control<HyperLink>(1110);
    // clicked is sent for user actions but not for setChecked, so filling the boxes in
    // OnInitDialog does not run these handlers.
    connect(m_ocrBox, &QCheckBox::clicked, this, &OCROptionDlg::OnBnClickedOcr);
    connect(m_applyToAllBox, &QCheckBox::clicked, this, &OCROptionDlg::OnBnClickedApplyToAll);
    // activated is sent only when the user picks an entry. currentIndexChanged would also fire
    // while the list is being filled and overwrite m_languageIndex before it is applied.
    connect(m_languageList, &QComboBox::activated, this, &OCROptionDlg::OnCbnSelchangeLanguage);
    connect(Control<QPushButton>(1), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(2), &QPushButton::clicked, this, &QDialog::reject);
}

void OCROptionDlg::OnInitDialog()
{
    m_ocrBox->setChecked(m_ocrOn != 0);
    // Set here as well as in OnBnClickedOcr, because setChecked does not trigger that handler.
    m_languageList->setEnabled(m_ocrOn != 0);
    m_applyToAllBox->setChecked(m_applyToAll != 0);
    // Without this, starting the same dialog again would list each language twice.
    m_languageList->clear();
    int index = 0;
    // The position in kLanguages becomes the index, 1 for English, so a language added anywhere
    // but at the end would change the meaning of indexes already kept.
    for (const char16_t* language : kLanguages)
        m_languageList->insertItem(index++, QString::fromUtf16(language));
    // Works only after the list is filled, as an index into an empty list selects nothing.
    m_languageList->setCurrentIndex(m_languageIndex);
    m_learnMore->SetLinkText(QStringLiteral("Learn More..."));
    m_learnMore->SetTarget(MakerWebAddress(QStringLiteral("/knowledge-base/improve-ocr-accuracy-for-windows.html")));
}

// The language can be changed only while OCR is on; switching it off keeps m_languageIndex, so the
// choice returns when it is switched on again.
void OCROptionDlg::OnBnClickedOcr()
{
    m_ocrOn = m_ocrBox->isChecked();
    m_languageList->setEnabled(m_ocrOn != 0);
}

void OCROptionDlg::OnBnClickedApplyToAll()
{
    m_applyToAll = m_applyToAllBox->isChecked();
}

void OCROptionDlg::OnCbnSelchangeLanguage()
{
    m_languageIndex = m_languageList->currentIndex();
}

/*
 * Edits a set of spreadsheet options through pairs of radio buttons, for Excel or CSV output. The
 * caller sets m_csvMode and m_options first, OnInitDialog turns them into checked buttons, and
 * OnOK reads the buttons back and stores the detection method as a setting. Cancel changes neither
 * the members nor the setting.
 */
#include "ui/dialogs/ExcelOptionDlg.h"

#include "ui/controls/RegistrySettings.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <string>

namespace {

// The radios form four pairs, each opened by a RadioGroupStart. OnOK reads one button of each pair
// and takes the other as its opposite, so a third choice in a group would need changes there too.
constexpr ControlSpec kControls[] = {
    {1149, ControlKind::RadioGroupStart, u"Detect table base on table borders", 14, 16, 123, 10},
    {1150, ControlKind::RadioButton, u"Detect table base on data structures", 14, 39, 134, 10},
    {1151, ControlKind::RadioGroupStart, u"Convert all content, including table data and text data", 14, 102, 190, 10},
    {1152, ControlKind::RadioButton, u"Convert table areas only", 14, 116, 95, 10},
    {1052, ControlKind::RadioGroupStart, u"Convert the whole document in one sheet", 14, 144, 150, 10},
    {1053, ControlKind::RadioButton, u"Convert multiple pages into different sheets", 14, 158, 157, 10},
    {1056, ControlKind::RadioGroupStart, u"Keep original formatting", 14, 185, 92, 10},
    {1057, ControlKind::RadioButton, u"Keep data without formatting (default)", 14, 199, 140, 10},
    {1058, ControlKind::CheckBox, u"Apply to all files(Convert to Excel Only)", 7, 218, 141, 10},
    {1, ControlKind::PushButton, u"OK", 157, 228, 50, 14},
    {2, ControlKind::PushButton, u"Cancel", 212, 228, 50, 14},
    {-1, ControlKind::Text, u"Table Auto-detection:", 7, 7, 71, 8},
    {-1, ControlKind::Text,
     u"* If auto detection is not correct, you can also select table areas and edit as you wish manually, tools "
     u"are available in built-in PDF Reader.",
     14, 65, 239, 21},
    {-1, ControlKind::Text, u"Output:", 7, 92, 26, 8},
    {-1, ControlKind::Text, u"Sheet:", 7, 134, 22, 8},
    {1096, ControlKind::Text, u"Format:", 7, 176, 26, 8},
    {-1, ControlKind::Text, u"Recommeded for table with enough borders for detecting tables", 33, 25, 206, 8},
    {-1, ControlKind::Text, u"Recommended for table with no borders, or table was not detected by option above", 33,
     48, 216, 17},
};

}  // namespace

CExcelOptionDlg::CExcelOptionDlg(QWidget* parent)
    : CTemplateDialog(parent, QSize(269, 249), QStringLiteral("Excel Option"), kControls)
{
    connect(Control<QPushButton>(1), &QPushButton::clicked, this, &CExcelOptionDlg::OnOK);
    connect(Control<QPushButton>(2), &QPushButton::clicked, this, &QDialog::reject);
}

// Works through QAbstractButton, the common base of radio buttons and check boxes, so one helper
// serves both kinds.
bool CExcelOptionDlg::IsChecked(int id) const
{
    return Control<QAbstractButton>(id)->isChecked();
}

void CExcelOptionDlg::SetChecked(int id, bool checked)
{
    Control<QAbstractButton>(id)->setChecked(checked);
}

void CExcelOptionDlg::OnInitDialog()
{
    // CSV mode drops the Format heading and both of its radios, and rewords the title and the
    // check box. The mode is looked at only here, so it has to be set before the dialog starts.
    if (m_csvMode) {
        setWindowTitle(QStringLiteral("CSV Option"));
        Control<QAbstractButton>(1058)->setText(QStringLiteral("Apply to all files(Convert to CSV Only)"));
        for (int id : {1096, 1056, 1057})
            Control(id)->hide();
        FitFixedTexts();
    }
    // Ticked at every opening, whatever the member held.
    SetChecked(1058, true);
    // Any method other than TABLE_DETECT_BORDERS selects 1150, so an unexpected value leaves OnOK
    // as TABLE_DETECT_STRUCTURE.
    SetChecked(m_options.tableDetectMethod == TABLE_DETECT_BORDERS ? 1149 : 1150, true);
    SetChecked(m_options.tableAreasOnly ? 1152 : 1151, true);
    SetChecked(m_options.oneSheet ? 1052 : 1053, true);
    SetChecked(m_options.keepFormatting ? 1056 : 1057, true);
}

void CExcelOptionDlg::OnOK()
{
    m_options.tableDetectMethod = IsChecked(1149) ? TABLE_DETECT_BORDERS : TABLE_DETECT_STRUCTURE;
    m_options.tableAreasOnly = IsChecked(1152);
    m_options.oneSheet = IsChecked(1052);
    // In CSV mode this is the hidden radio, which keeps the value it was given.
    m_options.keepFormatting = IsChecked(1056);
    m_applyToAll = IsChecked(1058);

    // The method is stored as decimal text. wstring::copy adds no terminator, so the zeroed buffer
    // and the limit of 3 characters keep the last element NUL: a value of 12 would give '1', '2',
    // 0, 0.
    wchar_t method[4] = {};
    const std::wstring text = std::to_wstring(m_options.tableDetectMethod);
    text.copy(method, 3);
    WriteRegistrySetting(IsRunningUnderWow64(), L"Table Detect Method", method, 4);
    accept();
}

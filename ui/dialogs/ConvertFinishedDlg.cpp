/*
 * Lists file names in a notice that is resized to suit their number. The constructor records the
 * template geometry and moves the name label into a scroll area; SetFileList only stores the
 * paths. OnInitDialog, run at each showing, then computes sizes and text from both, so the list
 * must be set before the dialog is shown.
 */
#include "ui/dialogs/ConvertFinishedDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>
#include <algorithm>

namespace {

constexpr ControlSpec kControls[] = {
    {-1, ControlKind::Text, u"Notice:", 7, 4, 24, 8},
    {-1, ControlKind::Text, u"Following files probably contain scanned pages, which will be converted", 16, 15, 229, 8},
    {-1, ControlKind::Text, u"into image instead of editable content in output document.", 10, 26, 188, 8},
    {1124, ControlKind::Text, u"Static", 25, 49, 251, 8},
    {1075, ControlKind::PushButton, u"OK", 133, 68, 55, 14},
};

// Both steps are pixels for each name after the first, added after the template's dialog units
// have been converted.
constexpr int kWindowGrowthPerName = 19;
constexpr int kListGrowthPerName = 13;

QString FileNameOf(const std::wstring& path)
{
    const std::size_t slash = path.rfind(L'/');
    // Only a forward slash separates; a path without one is shown whole.
    return QString::fromStdWString(slash == std::wstring::npos ? path : path.substr(slash + 1));
}

}  // namespace

CConvertFinishedDlg::CConvertFinishedDlg(QWidget* parent)
    : CTemplateDialog(parent, QSize(303, 89), QStringLiteral("Conversion finished"), kControls)
{
    m_names = Control<QLabel>(1124);
    m_okButton = Control<QPushButton>(1075);
    // Kept as the fixed base for OnInitDialog, so that showing the dialog again does not add
    // growth to growth.
    m_templateSize = size();
    m_templateNames = m_names->geometry();
    m_templateOk = m_okButton->geometry();

    // The name list sits in a frameless box of the template's place that
    // scrolls when the names outgrow it.
    m_nameBox = new QScrollArea(this);
    m_nameBox->setFrameShape(QFrame::NoFrame);
    m_nameBox->setGeometry(m_templateNames);
    m_nameBox->setBackgroundRole(QPalette::Window);
    m_names->setWordWrap(false);
    // setWidget reparents the label into the scroll area, so its template position had to be read
    // before this.
    m_nameBox->setWidget(m_names);
    m_names->adjustSize();

    connect(m_okButton, &QPushButton::clicked, this, &QDialog::accept);
}

void CConvertFinishedDlg::SetFileList(const std::vector<std::wstring>& paths)
{
    m_files = paths;
}

void CConvertFinishedDlg::OnInitDialog()
{
    const int n = static_cast<int>(m_files.size());
    // No names count as one. Three names give 2 lines: the window grows by 38 and the list by 26;
    // twelve are held at ten, giving 9 lines, 171 and 117.
    const int grownLines = std::clamp(n, 1, kMaxGrownNames) - 1;

    setFixedSize(m_templateSize.width(), m_templateSize.height() + kWindowGrowthPerName * grownLines);
    m_okButton->move(m_templateOk.x(), m_templateOk.y() + kWindowGrowthPerName * grownLines);
    m_nameBox->setGeometry(m_templateNames.adjusted(0, 0, 0, kListGrowthPerName * grownLines));

    QStringList names;
    for (const std::wstring& path : m_files)
        names.append(FileNameOf(path));
    m_names->setText(names.join(QLatin1Char('\n')));
    // The scroll area does not resize its widget by default, so the label must take its text's
    // size for the scroll range to cover every name.
    m_names->adjustSize();
}

/*
 * Asks for a password and hands it over in a fixed buffer. Both buttons end in done, which moves
 * the text from the edit to m_password.
 */
#include "ui/dialogs/InputPasswordDlg.h"

#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <string.h>
#include <string>

namespace {

constexpr ControlSpec kControls[] = {
    {1031, ControlKind::PasswordEdit, nullptr, 41, 7, 95, 14},
    {1, ControlKind::DefaultButton, u"OK", 7, 38, 50, 14},
    {2, ControlKind::PushButton, u"Cancel", 86, 38, 50, 14},
    {-1, ControlKind::Text, u"Password:", 7, 9, 34, 8},
};

}  // namespace

CInputPasswordDlg::CInputPasswordDlg(QWidget* parent)
    : CTemplateDialog(parent, QSize(143, 66), QStringLiteral("Input Password"), kControls)
{
    connect(Control<QPushButton>(1), &QPushButton::clicked, this, &QDialog::accept);
    connect(Control<QPushButton>(2), &QPushButton::clicked, this, &QDialog::reject);
}

CInputPasswordDlg::~CInputPasswordDlg()
{
    ClearPassword();
}

void CInputPasswordDlg::ClearPassword()
{
    explicit_bzero(m_password, sizeof m_password);
}

// QDialog's accept and reject both come through here. The buffer is zeroed first, so a shorter
// password leaves no tail of a longer one.
void CInputPasswordDlg::done(int result)
{
    ClearPassword();
    auto* edit = Control<QLineEdit>(1031);
    std::wstring typed = edit->text().toStdWString();
    // At most 258 of the 260 elements are filled, so the copy always ends in a NUL.
    const std::size_t count = std::min(typed.size(), kMaxPasswordChars);
    std::copy_n(typed.begin(), count, m_password);
    // Must happen before typed is destroyed, since freeing a string does not overwrite its memory.
    explicit_bzero(typed.data(), typed.size() * sizeof(wchar_t));
    // The edit would otherwise keep the text for as long as the dialog lives.
    edit->clear();
    CTemplateDialog::done(result);
}

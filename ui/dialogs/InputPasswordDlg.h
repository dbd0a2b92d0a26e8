// Asks for the password of a protected PDF. However the dialog ends, the
// typed text is copied into m_password (at most kMaxPasswordChars characters,
// NUL-terminated) and the edit is emptied; the caller takes the password only
// after OK and then calls ClearPassword. The buffer is wiped again when the
// dialog goes. The password is never logged or written anywhere.
#pragma once

#include "ui/dialogs/DialogTemplate.h"

#include <cstddef>

class CInputPasswordDlg : public CTemplateDialog {
    Q_OBJECT

public:
    static constexpr std::size_t kPasswordBufferChars = 260;
    static constexpr std::size_t kMaxPasswordChars = 258;

    explicit CInputPasswordDlg(QWidget* parent = nullptr);
    ~CInputPasswordDlg() override;

    // Overwrites the whole buffer with zeros in a way the compiler keeps.
    void ClearPassword();

    wchar_t m_password[kPasswordBufferChars] = {};

    void done(int result) override;
};

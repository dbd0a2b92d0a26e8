// The one message box of the program: a fixed text, a caption, OK or OK and
// Cancel, no icon. Runs modally on the UI thread and answers which button
// ended it; Esc answers Cancel, or OK when there is no Cancel button.
#pragma once

#include <QString>

class QWidget;

enum MessageBoxButtons : int {
    MB_OK = 0,
    MB_OKCANCEL = 1,
};

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// A CR LF in the text is a line break; the text is shown as plain text.
int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption, MessageBoxButtons buttons);

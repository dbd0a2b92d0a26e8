// The two notices the area editor shows after a table edit, on the program's
// dialogs: the table-edit notice and the question to switch to detection by
// table borders. UI thread only.
#pragma once

class QWidget;

// The modal table-edit notice; true when "Do not show this again." was ticked.
bool ShowTableEditNotice(QWidget* parent);

// Asks whether to detect tables by their borders from now on; true for OK.
bool AskSwitchToBorderQuestion(QWidget* parent);

// The two notices the area editor shows after a table edit. They are the
// least the preview needs until the program's dialogs carry them.
#pragma once

class QWidget;

// The modal table-edit notice; true when "Do not show this again." was ticked.
bool ShowTableEditNotice(QWidget* parent);

// Asks whether to detect tables by their borders from now on; true for OK.
bool AskSwitchToBorderQuestion(QWidget* parent);

// The update dialog of the main window, made with this build's version and
// the user's folders. Kept apart from the window's own sources because the
// update sources and the start screen's links name the web host each in
// their own string type.
#pragma once

#include <memory>

class CDownloadDlg;
class QWidget;

std::unique_ptr<CDownloadDlg> MakeUpdateDialog(QWidget* mainWindow);

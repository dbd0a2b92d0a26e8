// The progress dialog of table detection over all pages, and of the
// re-analysis of every table area: a modal window without a title bar whose
// own thread works on one page after another and reports each page. "Cancel"
// and Esc let the thread finish its page; the dialog closes only when the
// thread reports that the walk stopped, so its destructor never meets the
// thread inside a progress call. A document without pages closes at once.
//
// The page work is a function (the caller builds it from the document record:
// detect the page's tables, or re-analyse its table areas); it runs on the
// dialog's thread while g_detectTableLock is held. UI thread for the dialog.
#pragma once

#include "ui/detect/ThreadBase.h"

#include <QDialog>

#include <functional>
#include <mutex>

class QLabel;
class QPushButton;

// Held by the dialog's thread around each page's work, and by the handlers
// to change the job and to request the pause.
extern std::mutex g_detectTableLock;

class CDlgDetectTable : public QDialog, public CThreadBase_Win32 {
    Q_OBJECT
public:
    using PageWork = std::function<void(int page)>;

    explicit CDlgDetectTable(QWidget* parent = nullptr);
    ~CDlgDetectTable() override;

    // Set before Resume: the pages 1..pageCount are worked on in order.
    // Detect mode shows "Detecting...", otherwise "Analyzing...".
    void SetJob(int pageCount, PageWork work, bool detectMode);

    void OnDetectProgress(int page);
    void OnCancelDetection();

    // The modal run as the main window makes it: the job set, the thread
    // resumed under g_detectTableLock, the dialog run until the walk stops.
    static void RunOverAllPages(QWidget* parent, int pageCount, PageWork work, bool detectMode);

protected:
    void Run() override;
    void reject() override;

private:
    void SendProgress(int page);
    void PostProgress(int page);

    // Guarded by g_detectTableLock.
    bool m_hasJob = false;
    int m_pageCount = 0;
    PageWork m_work;
    bool m_detectMode = true;

    QLabel* m_text = nullptr;
    QPushButton* m_cancel = nullptr;
};

#include "ui/detect/DlgDetectTable.h"

#include "ui/skin/SkinMetrics.h"

#include <QLabel>
#include <QMetaObject>
#include <QPushButton>

std::mutex g_detectTableLock;

CDlgDetectTable::CDlgDetectTable(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("284"));
    setModal(true);
    setFixedSize(DluToPx(QSize(259, 63)));
    setFont(DialogFont());
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("1155"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setGeometry(DluToPx(QRect(7, 22, 245, 8)));
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("1156"));
    m_cancel->setGeometry(DluToPx(QRect(104, 42, 50, 14)));
    m_cancel->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] { OnCancelDetection(); });
}

CDlgDetectTable::~CDlgDetectTable()
{
    // The thread ends before the members its walk uses.
    StopThread();
}

void CDlgDetectTable::SetJob(int pageCount, PageWork work, bool detectMode)
{
    std::lock_guard lock(g_detectTableLock);
    m_hasJob = true;
    m_pageCount = pageCount;
    m_work = std::move(work);
    m_detectMode = detectMode;
}

void CDlgDetectTable::SendProgress(int page)
{
    // Sent, as the window message was: the thread waits for the handler. Never
    // called with g_detectTableLock held.
    QMetaObject::invokeMethod(this, [this, page] { OnDetectProgress(page); }, Qt::BlockingQueuedConnection);
}

void CDlgDetectTable::PostProgress(int page)
{
    QMetaObject::invokeMethod(this, [this, page] { OnDetectProgress(page); }, Qt::QueuedConnection);
}

void CDlgDetectTable::Run()
{
    while (!IsStopRequested()) {
        std::unique_lock lock(g_detectTableLock);
        if (m_hasJob) {
            const int pageCount = m_pageCount;
            lock.unlock();
            if (pageCount <= 0) {
                PostProgress(-1);
            } else {
                SendProgress(1);
                for (int page = 1; page <= pageCount && !IsStopRequested(); ++page) {
                    lock.lock();
                    if (m_work)
                        m_work(page);
                    lock.unlock();
                    SendProgress(page);
                    if (IsPauseRequested()) {
                        PostProgress(-1);
                        break;
                    }
                }
            }
        } else {
            lock.unlock();
        }
        // Nothing to do until resumed (or stopped): no loop without a wait.
        if (!SuspendSelf())
            return;
    }
}

void CDlgDetectTable::OnDetectProgress(int page)
{
    if (page < 0) {
        {
            std::lock_guard lock(g_detectTableLock);
            m_hasJob = false;
        }
        accept();
        return;
    }
    int pageCount = 0;
    bool detectMode = true;
    {
        std::lock_guard lock(g_detectTableLock);
        pageCount = m_pageCount;
        detectMode = m_detectMode;
    }
    if (page == pageCount) {
        std::lock_guard lock(g_detectTableLock);
        RequestPause();
        return;
    }
    m_text->setText((detectMode ? QStringLiteral("Detecting... Page %1 of %2") : QStringLiteral("Analyzing... Page %1 of %2"))
                        .arg(page)
                        .arg(pageCount));
}

void CDlgDetectTable::OnCancelDetection()
{
    m_text->setText(QStringLiteral("Canceling..."));
    // The pause flag has a lock of its own: waiting here for the page lock
    // would freeze the window until the page in progress is done.
    RequestPause();
}

void CDlgDetectTable::reject()
{
    // Esc is Cancel: the dialog closes when the thread reports.
    OnCancelDetection();
}

void CDlgDetectTable::RunOverAllPages(QWidget* parent, int pageCount, PageWork work, bool detectMode)
{
    CDlgDetectTable dialog(parent);
    dialog.SetJob(pageCount, std::move(work), detectMode);
    {
        std::lock_guard lock(g_detectTableLock);
        dialog.Resume();
    }
    dialog.exec();
}

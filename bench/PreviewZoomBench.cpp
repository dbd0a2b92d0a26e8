// What the window's zoom and page commands cost with one file in its list:
// the file added, zoomed out once on its first page, its last page typed,
// then zoomed in, in again and out there, as the user clicks them. After
// each step prints how long the window took to answer (the command and the
// repaint it asks for) and the process's resident memory then:
//   step=NAME answer_s=S rss_mb=M page=P
// A window that does not answer prints nothing more: run it under a
// timeout (bench/page-tree-preview-bench.sh does).
// Usage: preview_zoom_bench FILE
#include "app/DocwrightDlg.h"
#include "app/PreviewHosting.h"
#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

namespace {

long ResidentMegabytes()
{
    long pages = 0;
    long resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: preview_zoom_bench FILE\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    CDocwrightDlg window;
    window.show();
    auto* field = qobject_cast<QLineEdit*>(window.Control(CDocwrightDlg::IDC_PAGE_EDIT));
    const auto click = [&window](int id) {
        return [&window, id] { qobject_cast<QAbstractButton*>(window.Control(id))->click(); };
    };
    const auto step = [&](const char* name, const std::function<void()>& act) {
        const auto start = std::chrono::steady_clock::now();
        act();
        QCoreApplication::processEvents();
        const double answered = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("step=%s answer_s=%.3f rss_mb=%ld page=%s\n", name, answered, ResidentMegabytes(),
                    field->text().toUtf8().constData());
        std::fflush(stdout);
    };
    step("add", [&] { window.ImportFiles({QString::fromLocal8Bit(argv[1])}); });
    const int pages = window.PreviewHosting().GetPageCount();
    step("zoom_out", click(CDocwrightDlg::IDC_ZOOM_OUT));
    step("last_page", [&] {
        field->setText(QString::number(pages));
        emit field->editingFinished();
    });
    step("zoom_in", click(CDocwrightDlg::IDC_ZOOM_IN));
    step("zoom_in", click(CDocwrightDlg::IDC_ZOOM_IN));
    step("zoom_out", click(CDocwrightDlg::IDC_ZOOM_OUT));
    return 0;
}

// What the main window's preview tests share: PDFs made here, imported into
// the window's list, and mouse input sent straight to a widget.
#pragma once

#include "app/DocwrightDlg.h"
#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"
#include "model/Encoding.h"
#include "tests/support/PdfFixtures.h"
#include "ui/preview/PreviewLayout.h"

#include <QApplication>
#include <QMouseEvent>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

namespace previewtest {

// `count` pages of `width` x `height` points, each with a word near its top.
inline void WritePages(const std::filesystem::path& path, int count, double width = 612, double height = 792)
{
    pwtest::PdfBuilder builder;
    for (int page = 1; page <= count; ++page)
        builder.AddPage(width, height).Text(40, 40, "Page " + std::to_string(page));
    builder.Save(path);
}

// One Letter page with a 3 x 3 ruled table at (72, 100) - (456, 190) and a
// word in every cell.
inline void WriteRuledTable(const std::filesystem::path& path)
{
    const std::array<double, 4> rows = {100, 130, 160, 190};
    const std::array<double, 4> columns = {72, 200, 328, 456};
    pwtest::PdfBuilder builder;
    pwtest::PdfPage& page = builder.AddPage(612, 792);
    for (double y : rows)
        page.StrokeLine(columns.front(), y, columns.back(), y, pwtest::LineStyle{0.75});
    for (double x : columns)
        page.StrokeLine(x, rows.front(), x, rows.back(), pwtest::LineStyle{0.75});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            page.Text(columns[c] + 8, rows[r] + 20, "r" + std::to_string(r + 1) + "c" + std::to_string(c + 1));
    builder.Save(path);
}

// The preview layout a main window keeps for the document.
inline CPreviewLayout* LayoutOf(const CDocumentItem& item)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<CDocwrightDlg*>(widget)) {
            if (CPreviewLayout* layout = window->PreviewHosting().LayoutOf(item))
                return layout;
        }
    }
    return nullptr;
}

// Imports the file as "Add" does, which selects its row and shows it.
// `cheap`: pages then render as a 4 x 4 white picture drawn to their place,
// so that high zooms cost no memory.
inline CDocumentItem& AddAndShow(CDocwrightDlg& window, const std::filesystem::path& path, bool cheap = true)
{
    window.ImportFiles({QString::fromStdString(path.string())});
    CDocumentItem* item = window.Documents().FindByIndex(window.Documents().Count());
    if (cheap) {
        LayoutOf(*item)->SetRenderFunction([](int, float) {
            QImage page(4, 4, QImage::Format_RGB32);
            page.fill(Qt::white);
            return page;
        });
        window.PreviewHosting().RefreshPreview();
    }
    return *item;
}

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Presses the left button at `from`, moves to `to` in a few steps and lets go.
inline void Drag(QWidget* widget, QPoint from, QPoint to)
{
    SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        SendMouse(widget, QEvent::MouseMove, from + (to - from) * step / 4, Qt::NoButton, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

}  // namespace previewtest

// The preview hosting and the area tools put together without the main
// window: a plain parent widget, the widgets they drive, and a document list
// whose records are PDFs made here, shown through the area services as the
// window shows them.
#pragma once

#include "app/AreaTools.h"
#include "app/DocwrightDlg.h"
#include "app/PreviewHosting.h"
#include "batch/DocumentItem.h"
#include "batch/DocumentList.h"
#include "model/Encoding.h"
#include "tests/support/FakeMeasure.h"
#include "tests/support/PdfFixtures.h"
#include "ui/controls/HoverButtonEx.h"
#include "ui/controls/ScrollBarEx.h"
#include "ui/preview/PreviewLayout.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace controllertest {

// `count` Letter pages, each with a word near its top.
inline void WritePages(const std::filesystem::path& path, int count)
{
    pwtest::PdfBuilder builder;
    for (int page = 1; page <= count; ++page)
        builder.AddPage(612, 792).Text(40, 40, "Page " + std::to_string(page));
    builder.Save(path);
}

// The ids of every button the area tools drive.
inline constexpr int kToolIds[] = {
    CDocwrightDlg::IDC_RECOGNIZE_TABLE, CDocwrightDlg::IDC_DRAW_TABLE,   CDocwrightDlg::IDC_DRAW_IMAGE,
    CDocwrightDlg::IDC_DELETE_GRID,     CDocwrightDlg::IDC_ADD_ROW_LINE, CDocwrightDlg::IDC_ADD_COLUMN_LINE,
    CDocwrightDlg::IDC_DELETE_LINE,     CDocwrightDlg::IDC_MERGE_CELLS,  CDocwrightDlg::IDC_SPLIT_CELLS,
    CDocwrightDlg::IDC_ROTATE_LEFT,     CDocwrightDlg::IDC_ROTATE_RIGHT, CDocwrightDlg::IDC_AREA_HELP,
    CDocwrightDlg::IDC_CLEAR_GRID,
};

struct Rig {
    // What the window would answer; the tests change it.
    bool listEmpty = false;
    bool nothingConvertible = false;
    bool converting = false;
    int fileListFocused = 0;

    QWidget window;
    CDocumentList documents;
    std::map<int, CHoverButtonEx*> buttons;
    CPreviewHosting hosting{documents, State()};
    CWindowAreaServices services{hosting, &documents};
    CAreaTools tools{documents, services, hosting, buttons, window, [this] { return converting; }};
    CPDFPreview* preview = nullptr;
    ScrollBarEx* vScroll = nullptr;
    ScrollBarEx* hScroll = nullptr;
    QLineEdit* pageEdit = nullptr;
    QLabel* pageCount = nullptr;

    // A view of `view` pixels at (10, 10) in a parent of its own.
    explicit Rig(QSize view = QSize(500, 400), bool withButtons = true)
    {
        window.resize(view + QSize(40, 40));
        if (withButtons) {
            for (int id : kToolIds) {
                auto* button = new CHoverButtonEx(&window);
                button->setObjectName(QString::number(id));
                buttons[id] = button;
            }
        }
        preview = new CPDFPreview(services, &hosting, &tools, &window);
        services.SetResetHook([this] { preview->ResetAreaSelection(); });
        vScroll = new ScrollBarEx(Qt::Vertical, &window);
        vScroll->resize(15, 100);
        vScroll->hide();
        hScroll = new ScrollBarEx(Qt::Horizontal, &window);
        hScroll->resize(100, 15);
        hScroll->hide();
        pageEdit = new QLineEdit(&window);
        pageCount = new QLabel(&window);
        pageCount->resize(34, 20);
        hosting.Attach({vScroll, hScroll, pageEdit, pageCount}, *preview, services, tools);
        hosting.SetViewArea(QRect(QPoint(10, 10), view));
        preview->setGeometry(hosting.ViewArea());
    }

    ~Rig()
    {
        services.SetResetHook({});
        services.SetDocument(nullptr);
        delete preview;
        hosting.ForgetAllLayouts();
        documents.RemoveAll();
        // Page reports queued by the last renders find no hosting.
        QCoreApplication::processEvents();
    }

    // Adds the PDF as the window's import does and shows it fitted to the width.
    CDocumentItem& Show(const std::filesystem::path& path, int pages)
    {
        auto made = std::make_unique<CDocumentItem>();
        made->inputPath = Utf8ToWString(path.string());
        made->SetPageCount(pages);
        made->index = documents.Count() + 1;
        CDocumentItem* item = documents.Append(std::move(made));
        hosting.SetLayout(*item, item->CreatePreviewLayout(item->inputPath, WStringToChsNarrow(item->userPassword),
                                        WStringToChsNarrow(item->ownerPassword), pwtest::FakeMeasure));
        // Pages render as a small white picture drawn to their place.
        hosting.LayoutOf(*item)->SetRenderFunction([](int, float) {
            QImage page(4, 4, QImage::Format_RGB32);
            page.fill(Qt::white);
            return page;
        });
        services.SetDocument(item);
        hosting.ShowFittedToWidth();
        return *item;
    }

private:
    PreviewWindowState State()
    {
        PreviewWindowState state;
        state.isListEmpty = [this] { return listEmpty; };
        state.isNothingConvertible = [this] { return nothingConvertible; };
        state.isConverting = [this] { return converting; };
        state.focusFileList = [this] { ++fileListFocused; };
        return state;
    }
};

}  // namespace controllertest

// The main window's area tools: the buttons the area editor greys and shows, the commands behind them (detect, draw, delete, lines, merge,
// split, help), and the commands over every page of the shown document (the
// table-detection dialog's walk, the layout applied to all pages). The window
// makes the buttons and owns them, the area services and the document list;
// the tools borrow them and reach the preview through the preview hosting.
// UI thread only; the walk's own thread runs only the services' page work.
#pragma once

#include "ui/preview/AreaEditor.h"
#include "ui/preview/DocumentAreaServices.h"

#include <QPoint>
#include <QPointF>

#include <functional>
#include <map>
#include <string>
#include <utility>

class CDocumentList;
class CHoverButtonEx;
class CPreviewHosting;
class QWidget;

// The area services of the shown document, with the view mapping answered by
// the preview hosting (which knows the zoom, the origin and the rotation
// offsets).
class CWindowAreaServices : public CDocumentAreaServices {
public:
    CWindowAreaServices(CPreviewHosting& hosting, const CDocumentList* list);
    int PageAtPoint(QPoint view) override;
    std::pair<int, int> PagesInView(int height) override;
    QPointF ViewToPage(QPoint view, int page) override;
    QPoint PageToView(QPointF point, int page) override;

private:
    CPreviewHosting& hosting;
};

// The control id of the window's button for this tool.
int AreaToolControlId(AreaToolId tool);

class CAreaTools : public AreaToolButtons {
public:
    // `buttons`: the window's buttons by control id, filled before the first
    // command; `window`: the parent of the tools' dialogs.
    CAreaTools(CDocumentList& documents, CDocumentAreaServices& services, CPreviewHosting& hosting,
               const std::map<int, CHoverButtonEx*>& buttons, QWidget& window, std::function<bool()> isConverting);

    CAreaTools(const CAreaTools&) = delete;
    CAreaTools& operator=(const CAreaTools&) = delete;

    // Connects the area tool buttons' clicks to their commands.
    void ConnectButtons();

    // AreaToolButtons
    void EnableButton(AreaToolId tool, bool enabled) override;
    void ShowButton(AreaToolId tool, bool shown) override;

    // Shows the mode's tool button pressed and the others raised.
    void SetEditMode(int mode);
    void SetAutoDetection(bool on);
    // The selected table area analysed again by its ruling lines, by the
    // structure of its text, or by each piece of data on its own.
    void AnalyseSelectedArea(bool byStructure, bool byData);

    // The area tool buttons.
    void OnRecognizeTable();
    void OnDrawTableTool();
    void OnDrawImageTool();
    void OnDeleteSelectedArea();
    void OnAddRowLineTool();
    void OnAddColumnLineTool();
    void OnDeleteLineTool();
    void OnMergeCells();
    void OnSplitCells();
    void OnAreaToolsHelp();
    void OnClearAreas();

    // The commands over all pages of the shown document.
    void DetectTablesOnAllPages();
    void AnalyseAllByBorder();
    void AnalyseAllByStructure();
    void AnalyseAllByData();
    void ApplyLayoutToAllPages();

    // Tests run a step of their own before each page of a walk over all
    // pages (on the walk's thread), to hold a page while they act.
    void SetWalkPageHook(std::function<void(int page)> hook) { walkPageHook = std::move(hook); }

private:
    // The button with this id; null when the window has not made it.
    CHoverButtonEx* Button(int id) const;
    void SelectAreaTool(int mode);
    bool CanEditAreas() const;
    // The table-detection dialog's walk over every page of the shown
    // document: detection, or the re-analysis of every table area.
    void RunWalkOverAllPages(bool detectMode, bool byStructure, bool byData);

    CDocumentList& documents;
    CDocumentAreaServices& services;
    CPreviewHosting& hosting;
    const std::map<int, CHoverButtonEx*>& buttons;
    QWidget& window;
    std::function<bool()> isConverting;
    std::function<void(int page)> walkPageHook;
};

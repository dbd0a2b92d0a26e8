// The preview control of the main window (control 1039). It shows one of
// three things: the rendered view of the shown document with its areas drawn
// over the visible pages, a picture explaining how to open a locked document,
// or, with no document shown, the start screen with its texts, two links and
// an optional advertisement picture. It owns the area editor, feeds it the
// mouse and offers the preview's context menu, whose commands go to the host.
#pragma once

#include "ui/dialogs/MakerLinks.h"
#include "ui/preview/AreaEditor.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QMenu;

// What the preview asks of the main window.
class PreviewHost {
public:
    virtual ~PreviewHost() = default;
    virtual void SetAutoDetection(bool on) = 0;
    virtual void DetectTablesOnCurrentPage() = 0;
    virtual void DetectTablesOnAllPages() = 0;
    // The selected table area, or every table area of the document, analysed
    // again by its ruling lines, by the structure of its text, or by each
    // piece of data on its own.
    virtual void AnalyseSelectedByBorder() = 0;
    virtual void AnalyseSelectedByStructure() = 0;
    virtual void AnalyseSelectedByData() = 0;
    virtual void AnalyseAllByBorder() = 0;
    virtual void AnalyseAllByStructure() = 0;
    virtual void AnalyseAllByData() = 0;
    virtual void ApplyLayoutToAllPages() = 0;
    // Shows the mode's tool button pressed; the preview sets the editor's mode.
    virtual void SetEditMode(int mode) = 0;
    virtual void RemoveSelectedArea() = 0;
    virtual void RemoveAllAreas() = 0;
    // +90 turns the page at the view's centre left, -90 right.
    virtual void RotatePage(int degrees) = 0;
    virtual void ZoomBy(int dpi) = 0;
    virtual bool IsListEmpty() = 0;
    virtual bool IsNothingConvertible() = 0;
    virtual void FocusFileList() = 0;
    // The wheel's delta as a signed 16-bit value.
    virtual void OnPreviewWheel(int delta) = 0;
    // The shown document: whether there is one, its page count, its flags.
    virtual bool IsDocumentShown() = 0;
    virtual int ShownPageCount() = 0;
    virtual bool IsShownOcrEnabled() = 0;
    virtual bool IsShownAutoDetectOn() = 0;
    // True while a conversion may read the shown document's areas and
    // rotations: the preview then offers only its zoom and leaves the areas
    // alone.
    virtual bool IsAreaEditingLocked() { return false; }
};

// Context-menu command ids.
enum PreviewCommand : int {
    ID_PREVIEW_AUTO_ON = 32864,
    ID_PREVIEW_AUTO_OFF = 32865,
    ID_PREVIEW_DETECT_PAGE = 32839,
    ID_PREVIEW_DETECT_ALL = 32840,
    ID_PREVIEW_BORDER_SELECTED = 32841,
    ID_PREVIEW_STRUCTURE_SELECTED = 32842,
    ID_PREVIEW_DATA_SELECTED = 32830,
    ID_PREVIEW_BORDER_ALL = 32843,
    ID_PREVIEW_STRUCTURE_ALL = 32844,
    ID_PREVIEW_DATA_ALL = 32846,
    ID_PREVIEW_APPLY_LAYOUT = 32848,
    ID_PREVIEW_MODE_TABLE = 32802,
    ID_PREVIEW_MODE_IMAGE = 32803,
    ID_PREVIEW_MODE_ROW = 32798,
    ID_PREVIEW_MODE_COLUMN = 32799,
    ID_PREVIEW_MODE_REMOVE = 32804,
    ID_PREVIEW_SPLIT = 32783,
    ID_PREVIEW_MERGE = 32784,
    ID_PREVIEW_REMOVE_SELECTED = 32868,
    ID_PREVIEW_REMOVE_ALL = 32869,
    ID_PREVIEW_ROTATE_LEFT = 32795,
    ID_PREVIEW_ROTATE_RIGHT = 32796,
    ID_PREVIEW_ZOOM_IN = 32788,
    ID_PREVIEW_ZOOM_OUT = 32789,
};

struct StartScreenLink {
    QRect rect;
    QString target;
    bool closeBox = false;
};

// The folder the update check stores the advertisement picture in; pictures
// are loaded from nowhere else.
QString AdvertCacheFolder();
// The picture at `path` when it lies in that folder, is a picture file and is
// at most 1600 x 1600 pixels; a null image otherwise.
QImage LoadAdvertPicture(const QString& path);

class CPDFPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr int kControlId = 1039;

    CPDFPreview(AreaEditorHost& editorHost, PreviewHost* host, AreaToolButtons* buttons, QWidget* parent = nullptr);
    ~CPDFPreview() override;

    CAreaEditor& Editor() { return *editor; }
    // The area's rectangle in view pixels, on its page as `host` shows it,
    // left above right and top above bottom whatever the page's turn.
    static QRect AreaViewRect(AreaEditorHost& host, const PageArea& area);
    // The sizing cursor a hit zone shows: on a page turned by 90 or 270
    // degrees the zone's place on the screen turns with it.
    static EditorCursor CursorForZone(int hitZone, int rotation);
    // The rendered view; a null picture also greys every area tool.
    void SetPageBitmap(const QImage& bitmap);
    void ShowPasswordHint();
    void ResetAreaSelection();
    // While another thread changes the shown document's areas (a walk over
    // all pages), the pages are painted without their areas: the editor
    // would read the lists and tables as they change.
    void SetAreaOverlaysPaused(bool paused);
    bool AreAreaOverlaysPaused() const { return overlaysPaused; }
    // The advertisement (null: none) and the address its picture opens.
    void SetAdvertPicture(const QImage& picture, const QString& link);
    bool HasAdvertPicture() const { return !g_advertPicture.isNull(); }
    // The web host the start screen's links point at.
    void SetWebHost(const QString& host) { webHost = host; }
    const std::vector<StartScreenLink>& Links() const { return links; }
    // How much smaller the start screen is drawn in a preview of this size:
    // 1 when it fits, else the factor at which all of it fits.
    static qreal StartScreenScale(QSize room);
    // The width and height of a start-screen text in its font of `pixels`.
    static QSizeF MeasureText(const QString& text, int pixels);

    // The context menu for the shown document, adjusted by the editor; null
    // while the list is empty or nothing can be converted.
    std::unique_ptr<QMenu> BuildContextMenu();
    void RunCommand(int id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QImage Render();
    void PaintStartScreen(QImage& buffer);
    void DrawAdvertPicture(QImage& buffer);
    void UpdateButtons();
    void OnStartScreenClick(QPoint point);
    static void OpenLink(const QString& target);

    AreaEditorHost& editorHost;
    PreviewHost* host;
    AreaToolButtons* buttons;
    std::unique_ptr<CAreaEditor> editor;
    QImage pageBitmap;
    bool passwordShown = false;
    bool overlaysPaused = false;
    std::vector<StartScreenLink> links;
    // The loaded advertisement picture (its pixel size is the image's): one
    // preview exists per window, so the record lives with it.
    QImage g_advertPicture;
    QString advertLink;
    QString webHost = MakerWebHost();  // the build's setting; tests may set another
};

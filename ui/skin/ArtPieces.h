// The painters of the catalogued pictures, grouped by where they appear.
// Internal to ui/skin: the catalogue in SkinArt.cpp binds them to their
// resource numbers and sizes.
#pragma once

#include "ui/skin/ArtGlyphs.h"

#include <QImage>
#include <QString>

namespace art {

// The main window's frame (ArtFrame.cpp).
QImage FrameCorner();            // 205
QImage TitleLeft();              // 211
QImage TitleMiddle();            // 161
QImage TitleRight();             // 164
QImage EdgeLeft();               // 157
QImage EdgeRight();              // 163
QImage BottomLeftCorner();       // 156
QImage LineColour();             // 160
QImage PreviewStrip();           // 159
QImage GripCorner();             // 162
QImage AreaToolBar();            // 253
QImage NavigationPanel();        // 183
QImage NavigationFill();         // 181
QImage SettingsPanel();          // 184
QImage LeftPanelFill();          // 182

// Button strips (ArtButtons.cpp).
QImage ToolStrip(const QString& caption, Glyph glyph);   // 448 × 62
QImage GlyphStrip(int width, int height, Glyph glyph);   // navigation and area tools
QImage CaptionStrip(Glyph glyph, bool closeButton);      // 72 × 18 on the title bar
QImage TextStrip(int width, int height, const QString& caption);
QImage RadioStrip(int width, const QString& caption);    // 16 high

// Controls (ArtControls.cpp).
QImage ScrollBarSkin();          // 131
QImage HeaderMiddle();           // 133
QImage HeaderLeftEdge();         // 134
QImage HeaderRightEdge();        // 132
QImage ProgressBackground(int width);
QImage ProgressFill(int width);
QImage ComboFace(bool enabled);  // 219, 217
QImage CheckBoxIcon(bool checked, bool enabled);

// Pictures, icons and the cursor (ArtPictures.cpp).
QImage AboutPicture();           // 204
QImage PasswordPicture();        // 201
QImage MakerLogo();              // 275
QImage ProductPicture();         // 276
QImage AdvertCloseBox();         // 279
QImage UpdatePicture();          // 203
QImage ProgramIcon(int size);    // 128
QImage DocumentIcon();           // 142
QImage LockIcon();               // 147
QImage RemoveLineCursor();       // 266

// The program's mark: a page and a turning arrow in a rounded square.
void DrawProgramMark(QPainter& painter, const QRectF& box);

}  // namespace art

// The painters of the program's pictures, grouped by where they appear.
// Internal to ui/skin: the table in SkinArt.cpp gives each its id (the
// number SkinBitmap, SkinIcon and SkinCursor are asked for) and its size.
#pragma once

#include "ui/skin/ArtGlyphs.h"

#include <QImage>
#include <QString>

namespace art {

// The main window's frame (ArtFrame.cpp).
QImage FrameCorner();            // id 205
QImage TitleLeft();              // id 211
QImage TitleMiddle();            // id 161
QImage TitleRight();             // id 164
QImage EdgeLeft();               // id 157
QImage EdgeRight();              // id 163
QImage BottomLeftCorner();       // id 156
QImage LineColour();             // id 160
QImage PreviewStrip();           // id 159
QImage GripCorner();             // id 162
QImage AreaToolBar();            // id 253
QImage NavigationPanel();        // id 183
QImage NavigationFill();         // id 181
QImage SettingsPanel();          // id 184
QImage LeftPanelFill();          // id 182

// Button strips (ArtButtons.cpp).
QImage ToolStrip(const QString& caption, Glyph glyph);   // 448 × 62
QImage GlyphStrip(int width, int height, Glyph glyph);   // navigation and area tools
QImage CaptionStrip(Glyph glyph, bool closeButton);      // 72 × 18 on the title bar
QImage TextStrip(int width, int height, const QString& caption);
QImage RadioStrip(int width, const QString& caption);    // 16 high

// Controls (ArtControls.cpp).
QImage ScrollBarSkin();          // id 131
QImage HeaderMiddle();           // id 133
QImage HeaderLeftEdge();         // id 134
QImage HeaderRightEdge();        // id 132
QImage ProgressBackground(int width);
QImage ProgressFill(int width);
QImage ComboFace(bool enabled);  // ids 219, 217
QImage CheckBoxIcon(bool checked, bool enabled);

// Pictures, icons and the cursor (ArtPictures.cpp).
QImage AboutPicture();           // id 204
QImage PasswordPicture();        // id 201
QImage MakerLogo();              // id 275
QImage ProductPicture();         // id 276
QImage AdvertCloseBox();         // id 279
QImage UpdatePicture();          // id 203
QImage ProgramIcon(int size);    // id 128
QImage DocumentIcon();           // id 142
QImage LockIcon();               // id 147
QImage RemoveLineCursor();       // id 266

// The program's mark: a page and a turning arrow in a rounded square.
void DrawProgramMark(QPainter& painter, const QRectF& box);

}  // namespace art

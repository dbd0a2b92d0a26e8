// The colours of the program's windows. The old numbers come in three forms,
// and each has its own conversion so that no channel is ever swapped:
// a COLORREF is 0x00BBGGRR, a translucent painter colour is 0xAARRGGBB, and a
// raw 32-bit pixel is 0x00RRGGBB. The system colours are fixed values, so the
// windows look the same under every desktop theme and in the tests.
#pragma once

#include <QColor>
#include <cstdint>

class QApplication;
class QPalette;

// 0x00BBGGRR: 0x0000FF is red.
QColor ColorFromColorRef(std::uint32_t colorRef);
// 0xAARRGGBB: 0xFF0000FF is opaque blue.
QColor ColorFromArgb(std::uint32_t argb);
// A pixel value as stored in a 32-bit bitmap, 0x00RRGGBB, opaque.
QColor ColorFromRawPixel(std::uint32_t pixel);

// The key of the window shape is a raw pixel value, not a COLORREF: red 255,
// green 255, blue 0. The cut-away pixels of the corner piece (bitmap 205) carry
// it, and every pixel of another value belongs to the window.
inline constexpr std::uint32_t kWindowShapeKey = 0x00FFFF00;

enum class SystemColor { BtnFace, BtnShadow, BtnHighlight, BtnText, GrayText, Highlight, Window };
QColor SysColor(SystemColor which);

// The main window's background, COLORREF 0xF4F4F4.
QColor WindowBackgroundColor();

// The fixed palette built from the system colours.
QPalette ProgramPalette();

// Fusion style, the fixed palette and the dialog font for the whole
// application. Call once, right after the application object is created.
void ApplyProgramLook(QApplication& app);

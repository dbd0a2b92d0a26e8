/*
 * Turns packed colour numbers into QColor and builds the one palette the whole application draws
 * with. The three converters differ in which byte they read as red and in whether they read the
 * top byte at all. SysColor is the single table of system colours; ProgramPalette spreads its
 * entries over Qt's palette roles, and ApplyProgramLook installs that palette with the style and
 * the font.
 */
#include "ui/skin/SkinColors.h"

#include "ui/skin/SkinMetrics.h"

#include <QApplication>
#include <QPalette>

QColor ColorFromColorRef(std::uint32_t colorRef)
{
    // The top byte is ignored. 0x00FF8000 gives red 0, green 128, blue 255.
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

QColor ColorFromArgb(std::uint32_t argb)
{
    // Alpha sits in the top byte but is QColor's last argument: 0x80FF0000 is red at alpha 128.
    return QColor((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF);
}

QColor ColorFromRawPixel(std::uint32_t pixel)
{
    // kWindowShapeKey, 0x00FFFF00, comes out yellow here; ColorFromColorRef would make it cyan.
    return QColor((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

QColor SysColor(SystemColor which)
{
    switch (which) {
    case SystemColor::BtnFace: return QColor(0xF0, 0xF0, 0xF0);
    case SystemColor::BtnShadow: return QColor(0xA0, 0xA0, 0xA0);
    case SystemColor::BtnHighlight: return QColor(0xFF, 0xFF, 0xFF);
    case SystemColor::BtnText: return QColor(0x00, 0x00, 0x00);
    case SystemColor::GrayText: return QColor(0x6D, 0x6D, 0x6D);
    case SystemColor::Highlight: return QColor(0x00, 0x78, 0xD7);
    case SystemColor::Window: return QColor(0xFF, 0xFF, 0xFF);
    }
    // Reached only by a value outside the enumeration; the colour is then invalid, not black.
    return {};
}

QColor WindowBackgroundColor()
{
    return ColorFromColorRef(0xF4F4F4);
}

QPalette ProgramPalette()
{
    const QColor face = SysColor(SystemColor::BtnFace);
    const QColor text = SysColor(SystemColor::BtnText);
    const QColor gray = SysColor(SystemColor::GrayText);
    QPalette palette(face);
    palette.setColor(QPalette::Window, face);
    palette.setColor(QPalette::Button, face);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Base, SysColor(SystemColor::Window));
    palette.setColor(QPalette::AlternateBase, face);
    palette.setColor(QPalette::Light, SysColor(SystemColor::BtnHighlight));
    palette.setColor(QPalette::Midlight, face.lighter(104));
    palette.setColor(QPalette::Mid, SysColor(SystemColor::BtnShadow));
    palette.setColor(QPalette::Dark, SysColor(SystemColor::BtnShadow));
    palette.setColor(QPalette::Shadow, text);
    palette.setColor(QPalette::Highlight, SysColor(SystemColor::Highlight));
    palette.setColor(QPalette::HighlightedText, SysColor(SystemColor::BtnHighlight));
    palette.setColor(QPalette::ToolTipBase, SysColor(SystemColor::Window));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, gray);
    // setColor without a group writes every group, so the grey for disabled text has to be set
    // after the general text colours.
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, gray);
    return palette;
}

void ApplyProgramLook(QApplication& app)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    app.setPalette(ProgramPalette());
    app.setFont(DialogFont());
}

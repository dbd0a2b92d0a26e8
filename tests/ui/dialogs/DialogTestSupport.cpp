/*
 * Simulates clicks, records opened addresses and redirects the configuration folder for the dialog
 * tests. LinkCatcher is Qt's handler for its schemes from construction to destruction, and Open
 * collects what arrives in between. PrivateSettings swaps XDG_CONFIG_HOME in SetUp and puts the
 * saved value back in TearDown.
 */
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QRadioButton>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <sstream>

void ClickControl(QWidget* control)
{
    ASSERT_NE(control, nullptr);
    const bool box = qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control);
    // The label of a box can be narrower than the control, so its centre may miss; 6 pixels from
    // the left edge lies on the indicator.
    const QPoint where = box ? QPoint(6, control->height() / 2) : control->rect().center();
    QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, where);
}

LinkCatcher::LinkCatcher()
{
    for (const char* scheme : {"https", "http", "mailto"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
}

LinkCatcher::~LinkCatcher()
{
    // The handlers point to this object, so they must go before it does.
    for (const char* scheme : {"https", "http", "mailto"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void LinkCatcher::Open(const QUrl& url)
{
    opened.append(url.toString());
}

void PrivateSettings::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    const char* old = std::getenv("XDG_CONFIG_HOME");
    m_oldConfigHome = old ? old : "";
    setenv("XDG_CONFIG_HOME", m_folder.path().toLocal8Bit().constData(), 1);
}

void PrivateSettings::TearDown()
{
    setenv("XDG_CONFIG_HOME", m_oldConfigHome.c_str(), 1);
}

std::filesystem::path PrivateSettings::IniFile() const
{
    return std::filesystem::path(m_folder.path().toStdString()) / "Orvane" / "Pagewright.ini";
}

std::string PrivateSettings::IniText() const
{
    // A file that does not exist reads as an empty string.
    std::ifstream in(IniFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

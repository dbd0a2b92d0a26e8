// What the Help and update-check tests of the main window share: a loopback
// server offering a newer release with its picture, pictures made as PNG,
// and a way to act on a popup menu while it runs.
#pragma once

#include "app/DocwrightDlg.h"
#include "tests/ui/support/UpdateGuard.h"
#include "tests/update/LoopbackServer.h"
#include "ui/controls/RegistrySettings.h"
#include "ui/preview/PDFPreview.h"

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Lets the windows made while it lives check for updates at start-up.
struct UpdateCheckAtStartUp {
    UpdateCheckAtStartUp() { CHelpCommands::SetUpdateCheckAtStartUp(true); }
    ~UpdateCheckAtStartUp() { CHelpCommands::SetUpdateCheckAtStartUp(false); }
    UpdateCheckAtStartUp(const UpdateCheckAtStartUp&) = delete;
    UpdateCheckAtStartUp& operator=(const UpdateCheckAtStartUp&) = delete;
};

// Forgets the skipped version and the stored picture.
inline void ClearUpdateSettings()
{
    for (const wchar_t* name : {L"Skip Version", L"Advertise Image", L"Advertise URL", L"Show Advertise"})
        WriteRegistrySetting(false, name, L"", 0);
    QFile::remove(AdvertCacheFolder() + QStringLiteral("/spot.png"));
}

// A picture of one colour as PNG bytes.
inline std::string PngPicture(QColor colour, QSize size = QSize(3, 3))
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Serves a description offering 9.9.9.9 with three note lines at the update
// path, and its picture at /ad/spot.png; "Update URL" points at it while the
// server lives.
class OfferServer {
public:
    explicit OfferServer(std::string picture)
        : picture(std::move(picture)),
          server(
              [this](const std::string& path) {
                  if (path == "/xml/Pagewright_Win.xml")
                      return ScriptedAnswer::Ok(Description());
                  if (path == "/ad/spot.png")
                      return ScriptedAnswer::Ok(this->picture);
                  return ScriptedAnswer::Status(404, "Not Found");
              },
              8, std::chrono::minutes(2))
    {
        const std::wstring address = server.WUrl("/xml/Pagewright_Win.xml");
        WriteRegistrySetting(false, L"Update URL", address.c_str(), static_cast<int>(address.size()));
    }
    ~OfferServer() { PointUpdateCheckAtNothing(); }

    std::vector<std::string> Paths() const { return server.Paths(); }

private:
    std::string Description() const
    {
        const std::string base = server.Url("");
        return "<?xml version=\"1.0\"?>\n<Update><Version>9.9.9.9</Version><Product>Pagewright</Product>"
               "<newCount>3</newCount><new1>Faster tables</new1><new2>Better pictures</new2>"
               "<new3>Fewer crashes</new3><url>" + base + "/Setup.deb</url><PictureR>" + base +
               "/ad/spot.png</PictureR><WebURLR>https://www.pagewright.example/offer</WebURLR><imagesizeR>" +
               std::to_string(picture.size()) + "</imagesizeR></Update>";
    }

    std::string picture;
    LoopbackServer server;
};

// Runs `open`, which shows a popup menu and returns when it closes, and hands
// the menu to `act` once it is up; the menu is closed afterwards if `act`
// left it open. False when no menu showed.
inline bool WithPopupMenu(const std::function<void()>& open, const std::function<void(QMenu&)>& act)
{
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (menu == nullptr || seen)
            return;
        seen = true;
        poll.stop();
        act(*menu);
        if (menu->isVisible())
            menu->close();
    });
    poll.start(5);
    open();
    poll.stop();
    return seen;
}

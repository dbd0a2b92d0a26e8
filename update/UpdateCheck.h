// The update check without its window: downloads the update description,
// compares versions, applies the skip rules, fetches the advertisement
// picture into the program's cache folder on the first silent check of a
// session, and tells its view which state to show. The view is the "Online
// Update" dialog; tests give a recording one. UI thread only.
#pragma once

#include "update/HttpDownload.h"

#include <filesystem>
#include <memory>
#include <string>

class QObject;

class IUpdateCheckView {
public:
    virtual ~IUpdateCheckView() = default;
    virtual void ShowCheckingState() = 0;
    virtual void ShowFailedState() = 0;
    virtual void ShowLatestState() = 0;
    virtual void ShowNewReleaseState(const std::wstring& title, const std::wstring& notes) = 0;
    // Visible: a check from the menu; hidden: the silent check at start-up.
    virtual bool IsCheckVisible() const = 0;
    virtual void CentreAndShow() = 0;
    // The picture (a file in the cache folder) and its link for the start screen.
    virtual void ShowAdvertPicture(const std::wstring& path, const std::wstring& link) = 0;
};

class CUpdateCheck : public FCHttpDownloadManager {
public:
    // `context` receives the monitor's queued calls (the dialog).
    CUpdateCheck(IUpdateCheckView& view, QObject* context, std::wstring programVersion,
                 std::filesystem::path cacheFolder);
    ~CUpdateCheck() override;

    // The main window asks again for the advertisement before the start-up check.
    void SetAdvertisementWanted(bool wanted) { m_advertisementWanted = wanted; }

    // Drops every download and fetches the address: the description, or the
    // picture in the picture phase. An address outside the download rule
    // starts nothing (the failure state, or the end of the picture phase).
    bool StartDownload(const std::wstring& address);

    void OnDownloadProgress(int taskId);
    void OnConnected(FCHttpDownload& download) override;
    void OnFinished(FCHttpDownload& download) override;
    // The finished download's verdict and what follows from it: the
    // description read, or the picture kept.
    void ProcessDownloadResult(FCHttpDownload& download);
    // The bytes received so far go to the end of the current download's file.
    void AppendReceivedData(FCHttpDownload& download);

    // Cancel: drops the downloads and lets the next silent check show any
    // newer version. Skip: this version is not offered silently again.
    void OnCancel();
    void OnSkipVersion();
    // Drops the downloads and ends the check's picture phase; writes nothing.
    void DropCheck();

    const std::wstring& InstallerAddress() const { return m_installerAddress; }
    bool InPicturePhase() const { return m_picturePhase; }

private:
    void ProcessDescription();
    void FinishPicture(bool good);
    bool StartPictureDownload();
    void EndPicturePhase();
    void WriteSetting(const std::wstring& name, const std::wstring& value);

    IUpdateCheckView& m_view;
    QObject* m_context;
    const std::wstring m_programVersion;
    const std::filesystem::path m_cacheFolder;
    std::unique_ptr<CDownloadMonitor> m_monitor;
    // The update description as downloaded, in the private temporary folder.
    std::wstring UpdateInfoXml;
    std::filesystem::path m_dataFile;      // the current download's file
    std::wstring m_installerAddress;
    std::wstring m_offeredVersion;
    bool m_advertisementWanted = true;
    bool m_picturePhase = false;
    bool m_showAfterPicture = false;
    std::wstring m_pictureAddress;
    std::wstring m_pictureName;
    std::wstring m_advertLink;
    int64_t m_pictureSize = 0;
};

/*
 * Runs an update check in up to two downloads, first an XML description and then, on a silent
 * check, perhaps an advertisement picture. StartDownload picks the target file from
 * m_picturePhase, the monitor's calls append received bytes to it, and OnFinished drains the rest
 * and judges the result. A good description goes to ProcessDescription, which chooses what the
 * view shows and may start the picture; FinishPicture then keeps or discards that file. When the
 * window waits for the picture, m_showAfterPicture makes whichever way the picture ends show it.
 */
#include "update/UpdateCheck.h"

#include "model/Encoding.h"
#include "ui/controls/RegistrySettings.h"
#include "update/DownloadAddress.h"
#include "update/UpdateRules.h"
#include "update/XmlDocument.h"

#include <fstream>

CUpdateCheck::CUpdateCheck(IUpdateCheckView& view, QObject* context, std::wstring programVersion,
                           std::filesystem::path cacheFolder)
    : m_view(view), m_context(context), m_programVersion(std::move(programVersion)),
      m_cacheFolder(std::move(cacheFolder)), UpdateInfoXml(MakeTempFileName())
{
}

CUpdateCheck::~CUpdateCheck()
{
    // Downloads and monitor go before the files, so nothing can append to a file once it is
    // removed. In the description phase m_dataFile is UpdateInfoXml, which the last step removes.
    DeleteAll();
    m_monitor.reset();
    std::error_code ec;
    if (m_picturePhase && !m_dataFile.empty())
        std::filesystem::remove(m_dataFile, ec);
    if (!UpdateInfoXml.empty())
        std::filesystem::remove(WideToPathBytes(UpdateInfoXml), ec);
}

void CUpdateCheck::WriteSetting(const std::wstring& name, const std::wstring& value)
{
    WriteRegistrySetting(IsRunningUnderWow64(), name, value.c_str(), static_cast<int>(value.size()));
}

// The caller sets m_picturePhase first, since it decides the file, the limits and how a failure is
// reported. Earlier downloads are deleted, so one runs at a time. On false the failure has already
// been handled here.
bool CUpdateCheck::StartDownload(const std::wstring& address)
{
    DeleteAll();
    if (!IsAllowedDownloadAddress(address)) {
        if (m_picturePhase)
            EndPicturePhase();
        else
            m_view.ShowFailedState();
        return false;
    }
    if (m_picturePhase) {
        // A picture lands in a new file of the cache folder and replaces the
        // cached one only by a rename there, once its size is right.
        const std::filesystem::path folder = EnsurePrivateFolder(m_cacheFolder);
        m_dataFile = folder.empty() ? std::filesystem::path() : CreateUniqueFileIn(folder);
        if (m_dataFile.empty()) {
            EndPicturePhase();
            return false;
        }
    } else {
        m_dataFile = WideToPathBytes(UpdateInfoXml);
        // Received bytes are appended, so the file must start empty: 3000 bytes left from an
        // earlier check plus 3200 new ones would make 6200 and spoil the XML.
        std::ofstream truncate(m_dataFile, std::ios::binary | std::ios::trunc);
    }
    const DownloadKind kind = m_picturePhase ? DownloadKind::Picture : DownloadKind::Description;
    const int taskId = AddDownload(DownloadTaskInfo::ForKind(kind, address, m_programVersion));
    m_monitor.reset();
    m_monitor = std::make_unique<CDownloadMonitor>(taskId, m_context, [this](int id) { OnDownloadProgress(id); });
    return true;
}

void CUpdateCheck::AppendReceivedData(FCHttpDownload& download)
{
    AppendReceivedDataToFile(download, m_dataFile);
}

void CUpdateCheck::OnDownloadProgress(int taskId)
{
    if (!m_monitor)
        return;
    if (FCHttpDownload* download = FindDownload(taskId))
        AppendReceivedData(*download);
    else if (m_monitor->TaskId() == taskId)
        m_monitor.reset();
}

void CUpdateCheck::EndPicturePhase()
{
    m_picturePhase = false;
    std::error_code ec;
    // If the picture was refused before it got a file, m_dataFile still names the description; the
    // folder test keeps that from being deleted.
    if (!m_dataFile.empty() && m_dataFile.parent_path() == m_cacheFolder)
        std::filesystem::remove(m_dataFile, ec);
    m_dataFile.clear();
}

void CUpdateCheck::OnConnected(FCHttpDownload& download)
{
    // Status 0 means no connection was made, so the check or picture ends here and the download is
    // removed.
    if (download.HttpStatus() != 0)
        return;
    if (m_picturePhase) {
        EndPicturePhase();
        if (m_showAfterPicture) {
            m_showAfterPicture = false;
            m_view.CentreAndShow();
        }
    } else {
        m_view.ShowFailedState();
    }
    RemoveAt(FindByTaskId(download.TaskId()));
}

void CUpdateCheck::OnFinished(FCHttpDownload& download)
{
    // Takes the bytes that arrived since the monitor's last call; without them the file would be
    // judged too short.
    OnDownloadProgress(download.TaskId());
    ProcessDownloadResult(download);
}

void CUpdateCheck::ProcessDownloadResult(FCHttpDownload& download)
{
    // Judged before anything else, because ProcessDescription may start the picture, which deletes
    // this download; the reference must not be used after that.
    const bool good = JudgeDownloadResult(download, PathBytesToWide(m_dataFile.native())).empty();
    if (m_picturePhase) {
        FinishPicture(good);
        return;
    }
    if (!good) {
        m_view.ShowFailedState();
        return;
    }
    ProcessDescription();
}

void CUpdateCheck::FinishPicture(bool good)
{
    // The path is copied because the phase is closed before the view is called.
    const std::filesystem::path dataFile = m_dataFile;
    m_picturePhase = false;
    m_dataFile.clear();
    std::error_code ec;
    if (good) {
        if (const auto kept = CommitAdvertPicture(dataFile, m_cacheFolder, m_pictureName, m_pictureSize)) {
            // Written only once the picture is kept, so the settings don't name one that failed.
            // m_pictureAddress changes from a web address to the local path.
            WriteSetting(L"Advertise Image", m_pictureName);
            WriteSetting(L"Advertise URL", m_advertLink);
            WriteSetting(L"Show Advertise", L"Show");
            m_pictureAddress = PathBytesToWide(kept->native());
            m_view.ShowAdvertPicture(m_pictureAddress, m_advertLink);
        }
    } else {
        std::filesystem::remove(dataFile, ec);
    }
    if (m_showAfterPicture) {
        m_showAfterPicture = false;
        m_view.CentreAndShow();
    }
}

bool CUpdateCheck::StartPictureDownload()
{
    if (StartDownload(m_pictureAddress))
        return true;
    EndPicturePhase();
    return false;
}

void CUpdateCheck::ProcessDescription()
{
    CXmlDocument document;
    CXmlNode root;
    if (document.Load(UpdateInfoXml))
        root = document.GetRoot();
    if (root.IsEmpty()) {
        m_view.ShowFailedState();
        return;
    }
    // Read before the view changes: a hidden window means a silent check.
    const bool silent = !m_view.IsCheckVisible();

    // The advertisement, on the first silent check of a session only: a
    // check from the menu never fetches a picture.
    if (silent && m_advertisementWanted) {
        m_advertisementWanted = false;
        m_pictureAddress = root.GetChild(L"PictureR", false).GetText();
        m_advertLink = root.GetChild(L"WebURLR", false).GetText();
        m_pictureName = AdvertPictureName(m_pictureAddress);
        m_pictureSize = DecimalValueOf(root.GetChild(L"imagesizeR", false).GetText());
        if (!m_pictureName.empty() && IsAllowedDownloadAddress(m_advertLink) && m_pictureSize > 0) {
            const bool wow64 = IsRunningUnderWow64();
            switch (DecideAdvertAction(m_pictureName, m_pictureSize, ReadRegistrySetting(L"Advertise Image", wow64),
                                       ReadRegistrySetting(L"Show Advertise", wow64), m_cacheFolder)) {
            case AdvertAction::Download:
                m_picturePhase = true;
                break;
            case AdvertAction::UseCached:
                m_view.ShowAdvertPicture(PathBytesToWide((m_cacheFolder / WideToPathBytes(m_pictureName)).native()),
                                         m_advertLink);
                break;
            case AdvertAction::Nothing:
                break;
            }
        }
    }

    const std::wstring offered = root.GetChild(L"Version", false).GetText();
    if (!IsNewerThanInstalled(m_programVersion, offered)) {
        // A picture is still fetched for the cache though no window will wait for it.
        if (m_picturePhase)
            StartPictureDownload();
        m_view.ShowLatestState();
        return;
    }
    m_offeredVersion = offered;
    m_installerAddress = root.GetChild(L"url", false).GetText();
    // Product "Name" and version "2.1" give the title "Name V2.1".
    m_view.ShowNewReleaseState(root.GetChild(L"Product", false).GetText() + L" V" + offered, ReadReleaseNotes(root));
    if (!silent)
        return;
    if (IsSkippedVersion(offered, ReadRegistrySetting(L"Skip Version", IsRunningUnderWow64()))) {
        if (m_picturePhase)
            StartPictureDownload();
        return;
    }
    if (m_picturePhase && StartPictureDownload()) {
        // Setting this after the start is in time, since download events arrive later through the
        // queue. If the start fails, the window is shown at once without the picture.
        m_showAfterPicture = true;
        return;
    }
    m_view.CentreAndShow();
}

void CUpdateCheck::OnCancel()
{
    DropCheck();
    // Replaces whatever version OnSkipVersion stored, so cancelling also ends an earlier skip.
    WriteSetting(L"Skip Version", L"0.0.0.0");
}

void CUpdateCheck::OnSkipVersion()
{
    WriteSetting(L"Skip Version", m_offeredVersion);
    DropCheck();
}

void CUpdateCheck::DropCheck()
{
    // Deleted first, so a late monitor call finds no download and cannot append after m_dataFile
    // is cleared.
    DeleteAll();
    EndPicturePhase();
    m_showAfterPicture = false;
}

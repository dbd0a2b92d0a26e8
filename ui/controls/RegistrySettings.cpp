#include "ui/controls/RegistrySettings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

namespace {

constexpr int kMaxValueChars = 260;
// A Linux path may be PATH_MAX (4096) bytes long; the old 260-character limit
// would forget a deeper output folder at every start.
constexpr int kMaxOutputDirChars = 4096;

int MaxChars(const std::wstring& name)
{
    return name == L"OutputDir" ? kMaxOutputDirChars : kMaxValueChars;
}

QString ToQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

}  // namespace

bool IsRunningUnderWow64()
{
    return false;
}

std::string SettingsFilePath()
{
    // The same file as QSettings(IniFormat, UserScope, "Orvane", "Pagewright"),
    // but looked up on each call: QSettings keeps the configuration folder it
    // saw first for the whole process.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return (folder + QStringLiteral("/Orvane/Pagewright.ini")).toStdString();
}

std::wstring ReadRegistrySetting(const std::wstring& name, bool /*wow64*/)
{
    const QSettings settings(QString::fromStdString(SettingsFilePath()), QSettings::IniFormat);
    const QVariant value = settings.value(ToQString(name));
    if (!value.isValid())
        return {};
    // Another program may leave an unquoted list in the file ("a, b"): read it
    // back as the text it was.
    QString text = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QStringLiteral(", "))
                                                            : value.toString();
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    std::wstring result = text.toStdWString();
    if (static_cast<int>(result.size()) > MaxChars(name))
        return {};
    return result;
}

bool WriteRegistrySetting(bool /*wow64*/, const std::wstring& name, const wchar_t* buffer, int count)
{
    std::wstring text;
    for (int i = 0; buffer && i < count && buffer[i] != L'\0'; ++i)
        text.push_back(buffer[i]);

    QSettings settings(QString::fromStdString(SettingsFilePath()), QSettings::IniFormat);
    settings.setValue(ToQString(name), ToQString(text));
    settings.sync();
    return settings.status() == QSettings::NoError;
}

/*
 * Converts the two UTF-8 build constants to wide text and has UpdateAddress combine the web host
 * with the "Update URL" setting.
 */
#include "update/UpdateSources.h"

#include "model/Encoding.h"
#include "ui/controls/RegistrySettings.h"
#include "update/UpdateRules.h"

std::wstring ProgramVersionText()
{
    return Utf8ToWString(PW_PROGRAM_VERSION);
}

std::wstring UpdateWebHost()
{
    return Utf8ToWString(PW_WEB_HOST);
}

std::wstring ConfiguredUpdateAddress()
{
    return UpdateAddress(UpdateWebHost(), ReadRegistrySetting(L"Update URL", IsRunningUnderWow64()));
}

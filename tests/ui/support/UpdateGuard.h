// Window tests run with the update check pointed at a loopback port where
// nothing listens, so that no test, nor a program a test starts (it shares
// the private settings file), ever reaches the maker's web host. A test that
// changes "Update URL" puts this value back when it is done.
#pragma once

#include "ui/controls/RegistrySettings.h"

#include <string>

inline const std::wstring kUnreachableUpdateUrl = L"http://127.0.0.1:1/xml/Pagewright_Win.xml";

inline void PointUpdateCheckAtNothing()
{
    WriteRegistrySetting(false, L"Update URL", kUnreachableUpdateUrl.c_str(),
                         static_cast<int>(kUnreachableUpdateUrl.size()));
}

// The maker's web host and support address. Both are build settings
// (PAGEWRIGHT_WEB_HOST and PAGEWRIGHT_SUPPORT_ADDRESS in CMake), the one place
// every link of the program takes them from; their defaults lie under the
// reserved .example domain, so no real host is contacted until the project
// names one.
#pragma once

#include <QString>

QString MakerWebHost();
QString MakerSupportAddress();

// "https://" + host + path; path starts with "/".
QString MakerWebAddress(const QString& path);
// "mailto:" + the support address.
QString MakerSupportMailLink();

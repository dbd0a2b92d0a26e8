// Which addresses the online update may fetch: https to any host, plain http
// only to this machine (127.0.0.1, ::1, localhost), nothing else (no file:,
// ftp: or other schemes). The same rule checks every redirect before it is
// followed. Pure functions, safe on any thread.
#pragma once

#include <string>

bool IsAllowedDownloadAddress(const std::string& url);
bool IsAllowedDownloadAddress(const std::wstring& url);

// True for an http address (of any host) whose host is 127.0.0.1, ::1 or
// localhost; false for everything else, https included.
bool IsLoopbackHttpAddress(const std::string& url);

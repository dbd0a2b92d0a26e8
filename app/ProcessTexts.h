// Texts the whole process shares: document status words and page-range
// keywords. Built before main runs; read-only.
#pragma once

#include <string>

extern const std::wstring g_statusWaiting;      // "Waiting...", a queued file
extern const std::wstring g_statusSkipped;      // "Skipped", encrypted without passwords
extern const std::wstring g_statusConverting;   // "Converting"
extern const std::wstring g_statusFailed;       // "Failed"
extern const std::wstring g_allPagesKeyword;    // "ALL PAGES", any letter case in a range
extern const std::wstring g_allPagesText;       // "All Pages", a new document's range
extern const std::wstring g_partPagesText;      // "Part", the pages column of a custom range

/*
 * Gives the process-wide status words and page-range texts their single definitions; each constant
 * stays unchanged after construction.
 */
#include "app/ProcessTexts.h"

const std::wstring g_statusWaiting = L"Waiting...";
const std::wstring g_statusSkipped = L"Skipped";
const std::wstring g_statusConverting = L"Converting";
const std::wstring g_statusFailed = L"Failed";
const std::wstring g_allPagesKeyword = L"ALL PAGES";
const std::wstring g_allPagesText = L"All Pages";
const std::wstring g_partPagesText = L"Part";

// The engine settings of a test that recognises pages: the project's own
// recognition data when the source tree holds it, else the system's.
#pragma once

#include "engine/ConversionEngine.h"

#include <filesystem>
#include <string>

namespace pwtest {

inline EngineSettings OcrTestSettings()
{
    EngineSettings settings;
    settings.tessdataPath = std::string(PW_SOURCE_DIR) + "/";
    if (!std::filesystem::exists(settings.tessdataPath + "tessdata"))
        settings.tessdataPath = "/usr/share/tesseract-ocr/5/";
    return settings;
}

}  // namespace pwtest

// An engine without a font map with `pdf` open, for the engine's tests.
#pragma once

#include "engine/ConversionEngine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace pwtest {

inline std::unique_ptr<CConversionEngine> OpenEngine(const std::filesystem::path& pdf)
{
    std::unique_ptr<CConversionEngine> engine(CConversionEngine::InitWithoutFontMap());
    EXPECT_EQ(engine->OpenDocument(pdf.wstring(), "", ""), 1);
    return engine;
}

}  // namespace pwtest

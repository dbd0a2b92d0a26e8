// The seam between the engine and the recognition module. The OCR library
// and our code that calls it (Ocr.cpp, OcrImage.cpp, OcrTableCells.cpp) are
// built into a module of their own, which the engine opens when a page first
// needs recognition: a program or a file that recognises nothing never loads
// the library and the forty-odd libraries it brings (HTTP, TLS, Kerberos,
// archives), which cost every short conversion their start-up.
// Both sides come from the same build, so the table passes our own C++
// values; its version keeps a module of another build out. The loader is
// thread-safe and loads once per process; a module that cannot be loaded is
// a clear error, never a crash.
#pragma once

#include "engine/Ocr.h"
#include "engine/OcrImage.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ocrmodule {

// Changes whenever the table or the values it passes change.
inline constexpr int kVersion = 1;
// The module's file, in the program's own folder (the build lays a copy
// beside the program, the tools, the tests and the benchmarks).
inline constexpr const char* kFileName = "libpagewright_ocr.so";
// The module's one exported function, which returns its table.
inline constexpr const char* kEntryName = "PagewrightOcrFunctions";

// One page image to recognise on the calling thread.
struct PageRequest {
    const char* dataFolder = nullptr;  // the folder of the language files
    const char* language = nullptr;    // letters, digits, '_' and '+' only
    const char* imagePath = nullptr;
    float pixelsPerPoint = 4.0f;       // the image's resolution over 72
    bool loadOnly = false;             // load the language and recognise nothing
    // Asked between words and between the steps that prepare the image;
    // true stops. Null: never stops.
    bool (*cancelled)(void* context) = nullptr;
    void* cancelContext = nullptr;
};

enum PageStatus : int {
    kRecognised = 0,
    kNoLanguageData = 1,  // the language's data cannot be loaded
    kFailed = 2,          // the image cannot be opened, or recognition failed or was stopped
};

// The words in the image's pixels, and the table rulings painted out of the
// image before recognition.
struct PageResult {
    std::vector<OcrWord> words;
    std::vector<ImageRuling> rulings;
};

struct Functions {
    int version;  // kVersion of the build that made the module
    // Recognises with the calling thread's engine object, made at first use
    // and kept with its models for the thread's next pages; a PageStatus.
    int (*recognisePage)(const PageRequest& request, PageResult& result);
    // Deletes the calling thread's engine object and the word lists no
    // engine uses any more.
    void (*releaseThread)();
};

using Entry = const Functions* (*)();

}  // namespace ocrmodule

// A module as loaded: its functions, or null and why not.
struct LoadedOcrModule {
    const ocrmodule::Functions* functions = nullptr;
    std::string error;
};

// Opens the module at the first of `candidates` that exists, unless that
// file is a link, or belongs to another user than us or the system, or
// others may write it. The module stays loaded for the life of the process.
LoadedOcrModule LoadOcrModule(const std::vector<std::filesystem::path>& candidates);

// The process's module, loaded by the first call from any thread from the
// program's own folder; later calls give the same answer.
const LoadedOcrModule& TheOcrModule();

// The module's functions when some thread has loaded it, null otherwise;
// never loads it.
const ocrmodule::Functions* OcrModuleIfLoaded();

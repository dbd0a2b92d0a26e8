#include "engine/OcrModule.h"

#include "platform/ProgramFolder.h"

#include <dlfcn.h>

#include <atomic>
#include <system_error>

namespace {

std::atomic<const ocrmodule::Functions*> g_loaded = nullptr;

}  // namespace

LoadedOcrModule LoadOcrModule(const std::vector<std::filesystem::path>& candidates)
{
    LoadedOcrModule module;
    const std::filesystem::path* found = nullptr;
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            found = &candidate;
            break;
        }
    }
    if (!found) {
        module.error = std::string("the recognition module ") + ocrmodule::kFileName + " is not installed (looked in";
        for (const std::filesystem::path& candidate : candidates)
            module.error += " " + candidate.parent_path().string();
        module.error += ")";
        return module;
    }
    // Never closed: threads may still be inside it while the process ends.
    void* handle = dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        module.error = "the recognition module cannot be loaded: " + std::string(reason ? reason : found->string());
        return module;
    }
    auto entry = reinterpret_cast<ocrmodule::Entry>(dlsym(handle, ocrmodule::kEntryName));
    const ocrmodule::Functions* functions = entry ? entry() : nullptr;
    if (!functions || functions->version != ocrmodule::kVersion || !functions->recognisePage ||
        !functions->releaseThread) {
        module.error = found->string() + " is not the recognition module of this build";
        return module;
    }
    module.functions = functions;
    return module;
}

const LoadedOcrModule& TheOcrModule()
{
    static const LoadedOcrModule module = [] {
        const std::filesystem::path folder = ProgramFolder();
        LoadedOcrModule loaded =
            LoadOcrModule({folder / ocrmodule::kFileName, folder.parent_path() / ocrmodule::kFileName});
        g_loaded.store(loaded.functions, std::memory_order_release);
        return loaded;
    }();
    return module;
}

const ocrmodule::Functions* OcrModuleIfLoaded()
{
    return g_loaded.load(std::memory_order_acquire);
}

#include "engine/OcrModule.h"

#include "platform/ProgramFolder.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

std::atomic<const ocrmodule::Functions*> g_loaded = nullptr;

// Code that runs with our rights must come from a file only we (or the
// system) can change: another user's file, or one that a group or everyone
// may write, could be anything.
std::string UntrustedReason(const struct stat& status)
{
    if (!S_ISREG(status.st_mode))
        return "is not a regular file";
    if (status.st_uid != geteuid() && status.st_uid != 0)
        return "belongs to another user";
    if (status.st_mode & (S_IWGRP | S_IWOTH))
        return "may be changed by other users";
    return {};
}

}  // namespace

LoadedOcrModule LoadOcrModule(const std::vector<std::filesystem::path>& candidates)
{
    LoadedOcrModule module;
    const std::filesystem::path* found = nullptr;
    for (const std::filesystem::path& candidate : candidates) {
        std::error_code error;
        if (std::filesystem::exists(std::filesystem::symlink_status(candidate, error))) {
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
    // The checked file is the loaded one: it is opened once, looked at through
    // the open descriptor and loaded through it, so that nothing can be put in
    // its place between the two. A link is never followed. The descriptor
    // stays open, as the module stays loaded, for the life of the process.
    const int fd = open(found->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat status {};
    if (fd < 0 || fstat(fd, &status) != 0) {
        module.error = found->string() + " cannot be opened: " + std::strerror(errno);
        if (fd >= 0)
            close(fd);
        return module;
    }
    if (const std::string why = UntrustedReason(status); !why.empty()) {
        close(fd);
        module.error = "the recognition module " + found->string() + " is refused: it " + why;
        return module;
    }
    // Never closed: threads may still be inside it while the process ends.
    const std::string byDescriptor = "/proc/self/fd/" + std::to_string(fd);
    void* handle = dlopen(byDescriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        close(fd);
        module.error = "the recognition module " + found->string() +
                       " cannot be loaded: " + std::string(reason ? reason : "unknown error");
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
        // Only the program's own folder: a folder above it may belong to
        // anyone (a copy of the program in a shared temporary folder).
        LoadedOcrModule loaded = LoadOcrModule({ProgramFolder() / ocrmodule::kFileName});
        g_loaded.store(loaded.functions, std::memory_order_release);
        return loaded;
    }();
    return module;
}

const ocrmodule::Functions* OcrModuleIfLoaded()
{
    return g_loaded.load(std::memory_order_acquire);
}

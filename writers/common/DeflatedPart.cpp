#include "writers/common/DeflatedPart.h"

#include "model/FolderClaim.h"
#include "model/WriteFailure.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

DeflatedPartWriter::~DeflatedPartWriter()
{
    Abandon();
}

bool DeflatedPartWriter::Open(const std::filesystem::path& target)
{
    Abandon();
    file_ = OpenNewStreamBeside(target, path_);
    if (!file_)
        return false;
    target_ = target;
    ok_ = true;
    // The part's size is not known yet: as many helpers as a long part gets.
    deflater_ = std::make_unique<ParallelDeflater>(
        [this](const char* bytes, std::size_t count) {
            if (std::fwrite(bytes, 1, count, file_) == count)
                return true;
            NoteWriteFailure(path_, errno);
            return false;
        },
        ParallelDeflater::HelpersFor(std::numeric_limits<std::uint64_t>::max()));
    return true;
}

bool DeflatedPartWriter::Write(const char* bytes, std::size_t count)
{
    if (!ok_ || !deflater_)
        return false;
    ok_ = deflater_->Write(bytes, count);
    return ok_;
}

bool DeflatedPartWriter::EndInput()
{
    if (!ok_ || !deflater_ || !file_ || ended_) {
        Abandon();
        return false;
    }
    ended_ = true;
    if (!deflater_->EndInput()) {
        Abandon();
        return false;
    }
    // The compression ends here and the file is closed before it moves, with
    // nothing written to it after: some file systems (FAT through FUSE) lose
    // what is written through a descriptor opened under a name the file has
    // left, and refuse now and then a write through one opened again at the
    // new name just after the old one was closed (the close reaches them
    // after the new opening).
    const bool compressed = deflater_->Finish();
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (compressed && !closed)
        NoteWriteFailure(path_, errno);
    if (!compressed || !closed || ::rename(path_.c_str(), target_.c_str()) != 0) {
        if (compressed && closed)
            NoteWriteFailure(target_, errno);
        ::unlink(path_.c_str());
        Abandon();
        return false;
    }
    path_ = target_;
    return true;
}

bool DeflatedPartWriter::Finish(const std::string& entryName, DeflatedEntry& entry)
{
    if (!ended_ && !EndInput())
        return false;
    if (!deflater_) {
        Abandon();
        return false;
    }
    entry.name = entryName;
    entry.crc = deflater_->Crc32();
    entry.size = deflater_->InputSize();
    entry.text = deflater_->FirstBlockIsText();
    deflater_.reset();
    path_.clear();
    ok_ = false;
    ended_ = false;
    return true;
}

void DeflatedPartWriter::Abandon()
{
    // The helpers finish their blocks before the file goes.
    deflater_.reset();
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    // Beside the target, or at it once EndInput has put it there.
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
    ok_ = false;
    ended_ = false;
}

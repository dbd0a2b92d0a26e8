#include "writers/common/DeflatedPart.h"

#include "model/FileHelpers.h"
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
    // The file is closed before it moves and opened again at the target for
    // the rest: some file systems (FAT through FUSE) lose what is written
    // through a descriptor opened under a name the file has left.
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed || ::rename(path_.c_str(), target_.c_str()) != 0) {
        NoteWriteFailure(closed ? target_ : path_, errno);
        ::unlink(path_.c_str());
        Abandon();
        return false;
    }
    path_ = target_;
    file_ = std::fopen(path_.c_str(), "ab");
    if (!file_) {
        NoteWriteFailure(path_, errno);
        ::unlink(path_.c_str());
        Abandon();
        return false;
    }
    return true;
}

bool DeflatedPartWriter::Finish(const std::string& entryName, DeflatedEntry& entry)
{
    if (!ended_ && !EndInput())
        return false;
    if (!deflater_ || !file_) {
        Abandon();
        return false;
    }
    bool ok = deflater_->Finish();
    entry.name = entryName;
    entry.crc = deflater_->Crc32();
    entry.size = deflater_->InputSize();
    entry.text = deflater_->FirstBlockIsText();
    deflater_.reset();
    // A full disk may only show when the file is closed.
    if (std::fclose(file_) != 0) {
        NoteWriteFailure(path_, errno);
        ok = false;
    }
    file_ = nullptr;
    if (!ok)
        ::unlink(path_.c_str());
    path_.clear();
    ok_ = false;
    ended_ = false;
    return ok;
}

void DeflatedPartWriter::Abandon()
{
    // The helpers finish their blocks before the file goes.
    deflater_.reset();
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        ::unlink(path_.c_str());
    }
    path_.clear();
    ok_ = false;
    ended_ = false;
}

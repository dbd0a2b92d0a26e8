/*
 * Moves a page body from memory to disk in pieces and back again. AddPart gathers pieces and lets
 * Spool write them out when enough bytes are held; Finish writes what remains, closes the file and
 * hands pieces and path over. A piece records just its length, not an offset, so file order is
 * piece order. The reader must therefore open first and load the spooled pieces in that same
 * order, skipping none.
 */
#include "writers/docx/DocxBodySpool.h"

#include "model/WriteFailure.h"

#include <cerrno>
#include <system_error>
#include <utility>

PreparedBodyPieces::PreparedBodyPieces(std::filesystem::path spoolPath) : spoolPath_(std::move(spoolPath)) {}

PreparedBodyPieces::~PreparedBodyPieces()
{
    if (file_)
        std::fclose(file_);
}

void PreparedBodyPieces::AddPart(std::string part, std::size_t relationshipCount, const std::string& pictureType)
{
    // Once a piece carries the picture type, later parts are split with an empty type, so it is
    // set apart once per body.
    std::vector<DocxPreparedPage::Piece> split =
        SplitPreparedBody(std::move(part), relationshipCount, typeFound_ ? std::string() : pictureType);
    for (DocxPreparedPage::Piece& piece : split) {
        typeFound_ = typeFound_ || piece.pictureType;
        heldBytes_ += piece.bytes.size();
        pieces_.push_back(std::move(piece));
    }
    pieces_.back().partEnd = true;
    // After a failed write no further spooling is tried; later pieces stay in memory and Finish
    // reports the failure.
    if (heldBytes_ >= kSpooledBodyBytes && !failed_)
        failed_ = !Spool();
}

bool PreparedBodyPieces::Spool()
{
    if (!file_) {
        // The page's own folder, one level in the writer's: never the
        // folders above it, which are gone once the process's end removed
        // its temporary folder.
        std::error_code error;
        std::filesystem::create_directory(spoolPath_.parent_path(), error);
        file_ = std::fopen(spoolPath_.c_str(), "wb");
        if (!file_) {
            NoteWriteFailure(spoolPath_, errno);
            return false;
        }
    }
    // firstHeld_ outlives the call, so a later call resumes after the pieces already written and
    // writes none twice.
    for (; firstHeld_ < pieces_.size(); ++firstHeld_) {
        DocxPreparedPage::Piece& piece = pieces_[firstHeld_];
        if (piece.bytes.empty())
            continue;
        if (std::fwrite(piece.bytes.data(), 1, piece.bytes.size(), file_) != piece.bytes.size()) {
            NoteWriteFailure(spoolPath_, errno);
            return false;
        }
        piece.spooled = piece.bytes.size();
        // Swapping with a temporary releases the buffer; clear() could keep its capacity
        // allocated.
        std::string().swap(piece.bytes);
    }
    heldBytes_ = 0;
    return true;
}

bool PreparedBodyPieces::Finish(DocxPreparedPage& prepared)
{
    // Once a file exists, the tail below the limit goes there too.
    if (file_ && !failed_)
        failed_ = !Spool();
    // Closing flushes buffered bytes, so a full disk may show up only here.
    if (file_ && std::fclose(file_) != 0) {
        NoteWriteFailure(spoolPath_, errno);
        failed_ = true;
    }
    file_ = nullptr;
    if (failed_)
        return false;
    if (firstHeld_ > 0)
        prepared.spoolPath = spoolPath_;
    prepared.pieces = std::move(pieces_);
    return true;
}

bool SpooledBodyReader::Open(const DocxPreparedPage& prepared)
{
    if (prepared.spoolPath.empty())
        return true;
    spoolPath_ = prepared.spoolPath;
    std::size_t spooled = 0;
    for (const DocxPreparedPage::Piece& piece : prepared.pieces)
        spooled += piece.spooled;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(prepared.spoolPath, error);
    if (error || size != spooled) {
        // A spool file that lost bytes after it was closed: the system took
        // them without saying so when they were written.
        NoteWriteFailure(prepared.spoolPath, error ? error.value() : EIO);
        return false;
    }
    file_ = std::fopen(prepared.spoolPath.c_str(), "rb");
    if (!file_)
        NoteWriteFailure(prepared.spoolPath, errno);
    return file_ != nullptr;
}

SpooledBodyReader::~SpooledBodyReader()
{
    if (file_)
        std::fclose(file_);
}

bool SpooledBodyReader::Load(DocxPreparedPage::Piece& piece)
{
    if (piece.spooled == 0)
        return true;
    if (!file_)
        return false;
    piece.bytes.resize(piece.spooled);
    if (std::fread(piece.bytes.data(), 1, piece.spooled, file_) != piece.spooled) {
        // A short read at end of file sets no errno, hence EIO.
        NoteWriteFailure(spoolPath_, std::ferror(file_) ? errno : EIO);
        return false;
    }
    // A second Load of this piece then returns at once and leaves the file position alone.
    piece.spooled = 0;
    return true;
}

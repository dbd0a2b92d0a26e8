// Where the body of a prepared DOCX page waits until the writer's thread
// takes it. A page of text can make a body of hundreds of megabytes, held
// beside the page's model while it is built: past kSpooledBodyBytes, the
// pieces of the body wait in a file of the page's own, and the writer's
// thread reads them back one by one as it writes them. Smaller bodies stay in
// memory. Used by one thread at a time.
#pragma once

#include "writers/docx/DocxPreparedPage.h"

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

constexpr std::size_t kSpooledBodyBytes = 16u << 20;

// Takes a body as it is handed on, part by part.
class PreparedBodyPieces {
public:
    // `spoolPath`: the file the pieces go to once they come to
    // kSpooledBodyBytes; its folder is made then.
    explicit PreparedBodyPieces(std::filesystem::path spoolPath);
    ~PreparedBodyPieces();
    PreparedBodyPieces(const PreparedBodyPieces&) = delete;
    PreparedBodyPieces& operator=(const PreparedBodyPieces&) = delete;

    // Splits `part` as SplitPreparedBody splits a body, the picture type
    // (`pictureType`, empty without a picture) set apart where it first
    // stands in the body; the part's last piece ends it. No element stands
    // across two parts.
    void AddPart(std::string part, std::size_t relationshipCount, const std::string& pictureType);
    // Hands the pieces, and the spool file when there is one, to `prepared`.
    // False when the spool file could not be written.
    bool Finish(DocxPreparedPage& prepared);

private:
    bool Spool();

    std::filesystem::path spoolPath_;
    std::vector<DocxPreparedPage::Piece> pieces_;
    std::size_t firstHeld_ = 0;  // the pieces from here on hold their bytes
    std::size_t heldBytes_ = 0;
    bool typeFound_ = false;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};

// Reads back the bytes of the spooled pieces of `prepared`, in order.
class SpooledBodyReader {
public:
    // False when the page has a spool file and it does not hold the bytes of
    // its spooled pieces. Each failure is noted on the calling thread (the
    // writer's), since the page thread that wrote the file has gone on.
    bool Open(const DocxPreparedPage& prepared);
    ~SpooledBodyReader();
    // Gives `piece` its bytes when they were spooled; false when they cannot
    // be read.
    bool Load(DocxPreparedPage::Piece& piece);

private:
    std::filesystem::path spoolPath_;
    std::FILE* file_ = nullptr;
};

// The document of the rich-text writer: font table, colour table, document
// settings and the page texts, assembled and written once at the end. Owned
// by one CRtfWriter and used on the worker thread only. Every text it holds
// is ASCII; the body is kept as one string per page, never as one copy of the
// whole document. Saving writes a temporary file beside the output path and
// renames it over the output only when every byte is written, so a failure
// leaves nothing at the output path.
#pragma once

#include "writers/common/SpoolFile.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class CRtfDocument {
public:
    CRtfDocument() = default;
    CRtfDocument(const CRtfDocument&) = delete;
    CRtfDocument& operator=(const CRtfDocument&) = delete;

    struct FontResult {
        int index = 0;
        bool existed = false;
    };
    // Case-sensitive whole-name search; a new name is appended to the list.
    FontResult FindOrAddFont(const std::wstring& name);
    // The entry text goes before the font table's closing brace.
    void AddFontTableEntry(const std::string& entry);
    // Components are multiplied by 255 when `normalised` (0..1 input); exact
    // comparison of the scaled values.
    FontResult FindOrAddColour(bool normalised, double red, double green, double blue);
    void AddColourTableEntry(const std::string& entry);
    void AppendBody(std::string pageText);
    void AppendDocumentSettings(const std::string& text);

    // Takes the document piece after piece; false stops the assembly.
    using PieceSink = std::function<bool(std::string_view piece)>;
    // The whole document: header, font table, the stylesheet (documents of
    // normal pages only), the colour table when used, the settings and the
    // body, given to `write` in order; the body comes from its spool in
    // chunks, so the whole document is never held in memory at once. False
    // when `write` refuses a piece or the body's spool failed.
    bool Assemble(const PieceSink& write) const;
    bool AssembleOcr(const PieceSink& write) const;
    // The same as one string: tests and small documents only.
    std::string Assemble() const;
    std::string AssembleOcr() const;
    // Writes the document as Assemble / AssembleOcr give it, with every line
    // feed as CR LF. False when the file cannot be written completely (the
    // body's spool included); nothing is then at the path. The file is
    // claimed at the output path without replacing what another put there
    // meanwhile (then at the next free "name(N)"): see placedPath.
    bool Save() const;
    bool SaveOcr() const;

    std::wstring outputPath;
    // Where the last successful Save put the file.
    mutable std::wstring placedPath;

private:
    // The pieces before the body; the stylesheet unless `ocr`.
    std::vector<std::string> Head(bool ocr) const;
    bool AssembleAfter(const std::vector<std::string>& head, const PieceSink& write) const;
    // Writes what `assemble` gives to the sink it is handed into the file.
    bool SaveWith(const std::function<bool(const PieceSink&)>& assemble) const;

    std::vector<std::array<double, 3>> colours_;
    std::vector<std::wstring> fonts_;
    std::string fontEntries_;
    std::string colourEntries_;
    std::string settings_ = "\\jexpand\\dntblnsbdb\\viewkind1";
    // Reading the spool back does not change the document.
    mutable SpoolFile body_{"rtf-body-"};
    bool colourTableUsed_ = false;
};

// The fixed stylesheet group of documents written from normal pages.
extern const char* const kRtfStylesheet;

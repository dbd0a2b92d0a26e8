// A slide's part written to its file as the slide is built: a page of much
// text makes markup of some hundred bytes a glyph, four bytes a character
// while it is built, and held whole, with the copies its assembly makes, it
// took gigabytes. The text is encoded as the whole part would be at once
// (it ends at a NUL). One slide, on the writer's thread; a failed write
// sticks and fails the part.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

// What stands before a slide's shapes in its part, and what follows them.
const std::wstring& SlidePartHead();
const std::wstring& SlidePartTail();

class SlidePartFile {
public:
    // Creates (or truncates) the part at `path` and writes its head.
    explicit SlidePartFile(const std::wstring& path);
    ~SlidePartFile();
    SlidePartFile(const SlidePartFile&) = delete;
    SlidePartFile& operator=(const SlidePartFile&) = delete;

    // Appends `markup` (the shapes' markup as far as it is built) and empties it.
    void Append(std::wstring& markup);
    // Writes the tail and closes the file: false when any of the part failed.
    bool End();

private:
    bool Flush();
    // Notes the first failure, where and why (model/WriteFailure.h).
    void Fail();

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::string encoded_;
    bool cut_ = false;  // a NUL ended the text
    bool failed_ = false;
};

// PDF fixtures for tests: PdfBuilder writes small PDF files through the PDF
// library's writing API, ReadBackPdf opens a file again and reports what a
// reader finds in it. Coordinates are points from the page's top left, y down.
// A builder, its pages and a read-back belong to the thread that made them.
// Failures throw: PdfError for the library's errors, std::invalid_argument for
// a request the builder cannot write (text its font cannot encode, a link to a
// missing page, an unbalanced clip), so a broken fixture fails its test loudly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pwtest {

class PdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Colour components from 0 to 1.
struct Rgb {
    double r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

enum class Font {
    // The standard fonts: not embedded, WinAnsi encoded.
    Helvetica, HelveticaBold, HelveticaOblique, HelveticaBoldOblique,
    TimesRoman, TimesBold, TimesItalic, TimesBoldItalic,
    Courier, CourierBold, CourierOblique, CourierBoldOblique,
    // Liberation Sans embedded as a WinAnsi-encoded TrueType font.
    LiberationSans,
    // Liberation Sans embedded as an Identity-H CID font with a ToUnicode map:
    // any character the font has a glyph for, ligatures included.
    LiberationSansCid,
    // A non-embedded Simplified Chinese CID font (base font "Song",
    // Adobe-GB1, UTF-16 encoded): the reader supplies the face, and only
    // characters of that collection come back as text.
    ChineseSong,
};

enum class TextRender { Fill = 0, Stroke = 1, FillStroke = 2, Invisible = 3 };

struct TextStyle {
    Font font = Font::Helvetica;
    double size = 12;
    Rgb rgb{};
    double alpha = 1;
    TextRender render = TextRender::Fill;
    double charSpacing = 0;        // extra space after each glyph, unscaled text units
    double horizontalScale = 100;  // percent
    double angle = 0;              // degrees, counter-clockwise as seen on the page
    // When set, the text uses a non-embedded WinAnsi font of this base-font
    // name instead of `font` (names such as "Arial-BoldMT" or "ABCDEF+Foo");
    // the reader substitutes a face by name.
    std::string baseFontName{};
    // With `baseFontName`: when not 0, the font gets a descriptor with these
    // flags (1 fixed pitch, 2 serif, 4 symbolic, 32 nonsymbolic).
    int descriptorFlags = 0;
};

struct LineStyle {
    double width = 1;
    Rgb rgb{};
    double alpha = 1;
    std::vector<double> dash{};  // empty: solid
    double dashPhase = 0;
};

struct FillStyle {
    Rgb rgb{};
    double alpha = 1;
    bool evenOdd = false;
};

// A vector path in page coordinates; one path may hold several subpaths.
class Path {
public:
    Path& MoveTo(double x, double y);
    Path& LineTo(double x, double y);
    Path& CurveTo(double x1, double y1, double x2, double y2, double x3, double y3);
    Path& Close();
    // A closed rectangle subpath: move, three lines, close.
    Path& AddRect(double x, double y, double width, double height);

private:
    friend class PdfPage;
    struct Item {
        char op;  // 'm', 'l', 'c', 'h'
        double v[6];
    };
    std::vector<Item> items_;
};

// An 8-bit RGB picture, rows from the top, three bytes a pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels{};

    static RgbImage Solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    // Four quadrants: red top left, green top right, blue bottom left, black
    // bottom right, so a reader can tell the picture's orientation.
    static RgbImage Quadrants(int width, int height);
};

enum class Encryption {
    Auto,  // AES-128 when a password is given, none otherwise
    None,
    Rc4_40,
    Rc4_128,
    Aes128,
    Aes256,
};

// Passwords go into the file as the bytes given (UTF-8 for AES-256).
struct SaveOptions {
    std::string userPassword{};
    std::string ownerPassword{};
    Encryption encryption = Encryption::Auto;
    bool compress = true;
};

// The base-font name of a standard font ("Helvetica-Bold"); null for the others.
const char* StandardFontBaseName(Font font);

class PdfBuilder;

// One page under construction. Each drawing call appends operators to the
// page's content stream in call order, each inside its own q/Q pair.
class PdfPage {
public:
    PdfPage(const PdfPage&) = delete;
    PdfPage& operator=(const PdfPage&) = delete;

    double Width() const { return width_; }
    double Height() const { return height_; }

    // (x, y) is the start of the baseline. UTF-8 text; a character the font
    // cannot encode throws std::invalid_argument.
    void Text(double x, double y, std::string_view utf8, const TextStyle& style = {});

    void FillRect(double x, double y, double width, double height, const FillStyle& style = {});
    void StrokeRect(double x, double y, double width, double height, const LineStyle& style = {});
    void StrokeLine(double x0, double y0, double x1, double y1, const LineStyle& style = {});
    void FillPath(const Path& path, const FillStyle& style = {});
    void StrokePath(const Path& path, const LineStyle& style = {});
    // One path painted by one operator, filled first and then stroked.
    void FillStrokePath(const Path& path, const FillStyle& fill, const LineStyle& line);

    // Draws the picture scaled into the rectangle.
    void Image(double x, double y, double width, double height, const RgbImage& image);

    // Everything drawn until the matching EndClip is clipped to the rectangle.
    void BeginClipRect(double x, double y, double width, double height);
    void EndClip();

    // Link annotations; `area` is the clickable rectangle.
    void LinkUri(const Rect& area, std::string_view uri);
    // "mailto:" is put in front unless the address already starts with it.
    void LinkMail(const Rect& area, std::string_view address);
    // A jump to the page with 0-based index `targetPage`, showing it from
    // `targetY` (points from that page's top) downward.
    void LinkPage(const Rect& area, int targetPage, double targetY = 0);
    // The same jump through a named destination that the builder defines.
    enum class NamedJump {
        DestName,    // /Dest names an entry of the catalog's /Dests dictionary
        DestString,  // /Dest is a string of the catalog's /Names tree
        GoToString,  // a GoTo action whose /D is a string of the /Names tree
    };
    void LinkNamed(const Rect& area, int targetPage, double targetY, NamedJump how);

    // Operators appended as they stand, in the PDF's own bottom-left
    // coordinates: for content the helpers above cannot express.
    void RawContent(std::string_view operators);

private:
    friend class PdfBuilder;
    struct FontUse {
        Font font;
        std::string baseFontName{};
        int descriptorFlags = 0;
        bool operator==(const FontUse&) const = default;
    };
    struct LinkRequest {
        Rect area;
        std::string uri;  // empty for a jump to a page
        int targetPage = -1;
        double targetY = 0;
        int named = 0;  // 0 an explicit destination, else NamedJump + 1
    };
    struct AlphaUse {
        double fill;
        double stroke;
        bool operator==(const AlphaUse&) const = default;
    };

    PdfPage(double width, double height, int rotate, std::function<int(char32_t)> cidGlyph);

    size_t FontIndex(const FontUse& use);
    std::string AlphaResource(double fill, double stroke);
    std::string EncodeText(std::string_view utf8, const FontUse& use) const;
    void AppendPath(const Path& path);
    void AppendLineStyle(const LineStyle& style);
    double PdfY(double y) const { return height_ - y; }

    double width_;
    double height_;
    int rotate_;
    std::function<int(char32_t)> cidGlyph_;  // glyph id in the embedded CID font, 0 when missing
    std::string content_;
    std::vector<FontUse> fonts_;  // resource "F<i>"
    std::vector<AlphaUse> alphas_;  // resource "GS<i>"
    std::vector<RgbImage> images_;  // resource "Im<i>"
    std::vector<LinkRequest> links_;
    int clipDepth_ = 0;
};

class PdfBuilder {
public:
    PdfBuilder();
    ~PdfBuilder();
    PdfBuilder(const PdfBuilder&) = delete;
    PdfBuilder& operator=(const PdfBuilder&) = delete;

    // Standard rotation values only (0, 90, 180, 270); the drawing
    // coordinates stay those of the unrotated page.
    PdfPage& AddPage(double width = 612, double height = 792, int rotate = 0);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    PdfPage& Page(int index) { return *pages_.at(index); }

    // Every call writes a complete, independent file from the pages so far.
    void Save(const std::filesystem::path& path, const SaveOptions& options = {}) const;
    std::vector<std::uint8_t> SaveToMemory(const SaveOptions& options = {}) const;

private:
    struct Library;
    std::unique_ptr<Library> library_;
    std::vector<std::unique_ptr<PdfPage>> pages_;
};

// ---- Reading a file back ----

struct Rgb8 {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb8&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Rgb8& c)
{
    return out << "rgb(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

struct ReadGlyph {
    char32_t c = 0;
    Rect box{};               // the character's quad, as a rectangle
    double originX = 0;       // start of the baseline
    double originY = 0;
    double size = 0;
    std::string fontName{};   // the library's name of the font
    std::uint32_t rgb = 0;    // 0xRRGGBB
};

struct ReadLink {
    Rect area{};
    std::string uri{};
    int targetPage = -1;  // 0-based, for jumps inside the document
    double targetY = 0;   // points from the target page's top
};

struct ReadPage {
    double width = 0;
    double height = 0;
    std::string text{};  // UTF-8, one line per text line, each ended by '\n'
    std::vector<ReadGlyph> glyphs{};
    std::vector<ReadLink> links{};
    int imageCount = 0;
    // The page rendered at 72 dpi: one pixel per point.
    int pixelWidth = 0;
    int pixelHeight = 0;
    std::vector<std::uint8_t> pixels{};  // RGB rows from the top

    // The pixel that covers the point; white outside the page.
    Rgb8 PixelAt(double x, double y) const;
};

enum class Access {
    Open,      // no password needed
    User,      // the password is the user password
    Owner,     // the password is the owner password
    Rejected,  // a password is needed and this one is wrong: no pages read
};

struct ReadBack {
    bool needsPassword = false;
    Access access = Access::Open;
    std::vector<ReadPage> pages{};
};

// Opens the file, authenticates with `password` when one is needed, and reads
// every page: text through the library's structured text, links, images and a
// rendering. Throws PdfError when the file cannot be opened or read.
ReadBack ReadBackPdf(const std::filesystem::path& path, const std::string& password = {});

}  // namespace pwtest

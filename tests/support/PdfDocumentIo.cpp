// The fixture library's boundary to the PDF library: assembling and saving
// the document of a PdfBuilder, and reading a file back. Every library call
// runs under Guard, which turns the library's error into a PdfError once the
// library's try block has been left.
#include "tests/support/PdfFixtures.h"

#include "engine/devices/Fitz.h"
#include "engine/devices/FitzHandle.h"
#include "model/Encoding.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>

namespace pwtest {
namespace {

// Takes the place of the library's error and warning printers and drops the message.
void Quiet(void*, const char*) {}

// Runs `body` under the library's try. The body may only call the library and
// assign plain values (pointers, numbers) to variables outside it: a library
// error jumps out of the body without running destructors, so nothing in it
// may need one, and a value it assigns is read only when it returned.
template <class Body>
void Guard(fz_context* ctx, const char* what, Body&& body)
{
    // Set in the catch branch, after the jump, so it needs no fz_var. The body must not let a C++
    // exception out either: that would leave the library's try without popping its error stack.
    bool failed = false;
    fz_try(ctx) { body(); }
    fz_catch(ctx) { failed = true; }
    // The exception is thrown after the catch block has ended, when the library's error stack is
    // back in order; the context still holds the message.
    if (failed)
        throw PdfError(std::string(what) + ": " + fz_caught_message(ctx));
}

// The drop function is part of the type, so a handle cannot be paired with the release function of
// another kind of object.
template <class T, void (*Drop)(fz_context*, T*)>
using Held = FitzHandle<T, Drop>;
using HeldObj = Held<pdf_obj, pdf_drop_obj>;
using HeldDocument = Held<pdf_document, pdf_drop_document>;

// Calls `create` under Guard and takes ownership of what it returns.
template <class T, void (*Drop)(fz_context*, T*), class Create>
Held<T, Drop> Make(fz_context* ctx, const char* what, Create&& create)
{
    // The pointer is plain, so nothing needs destroying if create jumps out; the handle is made
    // once the call has succeeded. What create returns must be a reference the caller owns, not a
    // borrowed one.
    T* p = nullptr;
    Guard(ctx, what, [&] { p = create(); });
    return Held<T, Drop>(ctx, p);
}

template <class Create>
HeldObj MakeObj(fz_context* ctx, const char* what, Create&& create)
{
    return Make<pdf_obj, pdf_drop_obj>(ctx, what, std::forward<Create>(create));
}

struct ContextDeleter {
    void operator()(fz_context* ctx) const { fz_drop_context(ctx); }
};
using ContextPtr = std::unique_ptr<fz_context, ContextDeleter>;

// The library's messages would only clutter test output: every error it
// raises reaches the caller as a PdfError with the same text.
ContextPtr NewQuietContext()
{
    // Without a context there is no error mechanism to run under, so failure shows as a null
    // pointer and is tested by hand instead of through Guard.
    ContextPtr ctx(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT));
    if (!ctx)
        throw PdfError("the PDF library could not make a context");
    fz_set_error_callback(ctx.get(), Quiet, nullptr);
    fz_set_warning_callback(ctx.get(), Quiet, nullptr);
    return ctx;
}

std::filesystem::path LiberationSansPath()
{
    for (const char* candidate : {"/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
                                  "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"}) {
        // The overload with an error code makes a folder that cannot be read count as not found,
        // so the next candidate is still tried.
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    }
    throw PdfError("no LiberationSans-Regular.ttf under /usr/share/fonts/truetype (fonts-liberation)");
}

// Auto encrypts with AES-128 as soon as either password is given. A named method is used even
// without passwords, while None together with a password is a contradiction and is refused.
int EncryptMethod(const SaveOptions& options)
{
    bool hasPassword = !options.userPassword.empty() || !options.ownerPassword.empty();
    switch (options.encryption) {
    case Encryption::Auto: return hasPassword ? PDF_ENCRYPT_AES_128 : PDF_ENCRYPT_NONE;
    case Encryption::None:
        if (hasPassword)
            throw std::invalid_argument("passwords were given with Encryption::None");
        return PDF_ENCRYPT_NONE;
    case Encryption::Rc4_40: return PDF_ENCRYPT_RC4_40;
    case Encryption::Rc4_128: return PDF_ENCRYPT_RC4_128;
    case Encryption::Aes128: return PDF_ENCRYPT_AES_128;
    case Encryption::Aes256: return PDF_ENCRYPT_AES_256;
    }
    throw std::invalid_argument("unknown encryption method");
}

pdf_write_options WriteOptions(const SaveOptions& options)
{
    pdf_write_options out = pdf_default_write_options;
    // One switch drives streams, images and fonts together, so an uncompressed fixture has
    // readable contents throughout.
    out.do_compress = out.do_compress_images = out.do_compress_fonts = options.compress ? 1 : 0;
    out.do_encrypt = EncryptMethod(options);
    if (out.do_encrypt != PDF_ENCRYPT_NONE) {
        // A password as long as the array is refused too, because the copies below include the
        // terminating zero. Leaving out the copy when nothing is encrypted loses nothing:
        // EncryptMethod has already made sure that no password was given then.
        if (options.userPassword.size() >= sizeof out.upwd_utf8 ||
            options.ownerPassword.size() >= sizeof out.opwd_utf8)
            throw std::invalid_argument("a password is longer than the library takes");
        std::memcpy(out.upwd_utf8, options.userPassword.c_str(), options.userPassword.size() + 1);
        std::memcpy(out.opwd_utf8, options.ownerPassword.c_str(), options.ownerPassword.size() + 1);
        out.permissions = ~0;  // every permission: fixtures test passwords, not rights
    }
    return out;
}

// Turns two corners into a corner and a size: 10, 20 to 110, 50 becomes 10, 20, 100, 30.
Rect ToRect(const fz_rect& r) { return {r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0}; }

}  // namespace

// ---- Building ----

struct PdfBuilder::Library {
    // Must stay the first member. The font handles below are made from it, and since members are
    // destroyed in reverse order, they release their fonts while the context still exists.
    ContextPtr ctx = NewQuietContext();
    Held<fz_font, fz_drop_font> liberation{ctx.get(), nullptr};  // loaded on first use
    Held<fz_font, fz_drop_font> chinese{ctx.get(), nullptr};

    fz_context* Ctx() const { return ctx.get(); }
    fz_font* LiberationFont();
    fz_font* ChineseFont();
    int CidGlyph(char32_t c);

    using FontCache = std::map<std::string, HeldObj>;
    // A cache serves one Build, because its objects belong to that document; the loaded faces
    // above outlive it and are shared by later saves.
    pdf_obj* FontObject(pdf_document* doc, const PdfPage::FontUse& use, FontCache& cache);
    HeldObj ImageObject(pdf_document* doc, const RgbImage& image);
    HeldObj Resources(pdf_document* doc, const PdfPage& page, FontCache& cache);
    HeldObj AddPage(pdf_document* doc, const PdfPage& page, FontCache& cache);
    void AddLink(pdf_document* doc, pdf_obj* pageObj, const PdfPage::LinkRequest& link, double pageHeight,
                 pdf_obj* targetObj, double targetHeight, int number);
    HeldDocument Build(const std::vector<std::unique_ptr<PdfPage>>& pages);
};

// The same face answers the glyph lookups and is embedded on saving, so the glyph ids written into
// the content fit the font in the file. The pointer returned is borrowed.
fz_font* PdfBuilder::Library::LiberationFont()
{
    if (!liberation.get()) {
        // The path is made outside the guarded call: finding it may throw a C++ exception, and the
        // string needs its destructor.
        std::string file = LiberationSansPath().string();
        liberation = Make<fz_font, fz_drop_font>(Ctx(), "load Liberation Sans", [&] {
            return fz_new_font_from_file(Ctx(), nullptr, file.c_str(), 0, 0);
        });
    }
    return liberation.get();
}

// Uses the library's own face, so no font file has to be installed. Like the Latin face it is
// loaded once and lent out.
fz_font* PdfBuilder::Library::ChineseFont()
{
    if (!chinese.get())
        chinese = Make<fz_font, fz_drop_font>(Ctx(), "load the built-in Chinese font",
                                              [&] { return fz_new_cjk_font(Ctx(), FZ_ADOBE_GB); });
    return chinese.get();
}

// Reached from PdfPage through the function given to its constructor, while text is being added
// and no document exists yet. A result of 0 means no glyph, which EncodeText reports as an
// exception.
int PdfBuilder::Library::CidGlyph(char32_t c)
{
    // Fetched before the guarded call below, since loading the face has a Guard of its own and may
    // throw.
    fz_font* font = LiberationFont();
    int glyph = 0;
    Guard(Ctx(), "glyph lookup", [&] { glyph = fz_encode_character(Ctx(), font, static_cast<int>(c)); });
    return glyph;
}

// Gives the font object for a use, making it at the first request, so pages with the same font
// share one object. The cache owns it and the returned pointer is valid as long as the cache
// lives.
pdf_obj* PdfBuilder::Library::FontObject(pdf_document* doc, const PdfPage::FontUse& use, FontCache& cache)
{
    // The prefixes keep listed fonts and free names apart. The flags belong to the key because
    // they are written into the dictionary: the same name with flags 4 and 32 needs two font
    // objects.
    std::string key = use.baseFontName.empty() ? "font:" + std::to_string(static_cast<int>(use.font))
                                               : "name:" + use.baseFontName + ":" +
                                                     std::to_string(use.descriptorFlags);
    if (auto found = cache.find(key); found != cache.end())
        return found->second.get();

    fz_context* ctx = Ctx();
    HeldObj font(ctx, nullptr);
    // Null for the embedded and the Chinese fonts, which take the branches further down.
    const char* baseName = use.baseFontName.empty() ? StandardFontBaseName(use.font) : use.baseFontName.c_str();
    if (baseName) {
        // Written by hand: the library would embed a face for a standard
        // font, and real files almost never do.
        font = MakeObj(ctx, "font dictionary", [&] { return pdf_add_new_dict(ctx, doc, 4); });
        Guard(ctx, "font dictionary", [&] {
            pdf_dict_put(ctx, font.get(), PDF_NAME(Type), PDF_NAME(Font));
            pdf_dict_put(ctx, font.get(), PDF_NAME(Subtype), PDF_NAME(Type1));
            pdf_dict_put_name(ctx, font.get(), PDF_NAME(BaseFont), baseName);
            pdf_dict_put(ctx, font.get(), PDF_NAME(Encoding), PDF_NAME(WinAnsiEncoding));
            // Without flags the dictionary has no descriptor, as is allowed for the standard
            // fonts. The descriptor is an object of its own, and storing it with the drop variant
            // passes our reference to the library.
            if (use.descriptorFlags != 0) {
                pdf_obj* descriptor = pdf_add_new_dict(ctx, doc, 4);
                pdf_dict_put(ctx, descriptor, PDF_NAME(Type), PDF_NAME(FontDescriptor));
                pdf_dict_put_name(ctx, descriptor, PDF_NAME(FontName), baseName);
                pdf_dict_put_int(ctx, descriptor, PDF_NAME(Flags), use.descriptorFlags);
                pdf_dict_put_drop(ctx, font.get(), PDF_NAME(FontDescriptor), descriptor);
            }
        });
    } else if (use.font == Font::LiberationSans) {
        fz_font* face = LiberationFont();
        font = MakeObj(ctx, "embed TrueType font",
                       [&] { return pdf_add_simple_font(ctx, doc, face, PDF_SIMPLE_ENCODING_LATIN); });
    } else if (use.font == Font::LiberationSansCid) {
        // The codes of this font are glyph ids, as EncodeText writes them for it.
        fz_font* face = LiberationFont();
        font = MakeObj(ctx, "embed CID font", [&] { return pdf_add_cid_font(ctx, doc, face); });
    } else {
        fz_font* face = ChineseFont();
        // The last two arguments ask for horizontal writing and a serif face. The codes are read
        // as UTF-16, which is what EncodeText writes for this font.
        font = MakeObj(ctx, "Chinese font", [&] { return pdf_add_cjk_font(ctx, doc, face, FZ_ADOBE_GB, 0, 1); });
    }
    // The pointer comes from the stored handle, since the local one is empty after the move.
    return cache.emplace(key, std::move(font)).first->second.get();
}

// Copies the pixels into a pixmap, wraps that as an image and adds it to the document. The two
// helpers are released on return and the caller gets the reference to the image object.
HeldObj PdfBuilder::Library::ImageObject(pdf_document* doc, const RgbImage& image)
{
    fz_context* ctx = Ctx();
    auto pixmap = Make<fz_pixmap, fz_drop_pixmap>(ctx, "image pixels", [&] {
        return fz_new_pixmap(ctx, fz_device_rgb(ctx), image.width, image.height, nullptr, 0);
    });
    unsigned char* samples = fz_pixmap_samples(ctx, pixmap.get());
    // The library's rows may be longer than three bytes a pixel times the width, so the rows are
    // copied one by one, each to its own start.
    std::ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap.get());
    size_t row = static_cast<size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y)
        std::memcpy(samples + y * stride, image.pixels.data() + y * row, row);
    auto picture = Make<fz_image, fz_drop_image>(ctx, "image",
                                                 [&] { return fz_new_image_from_pixmap(ctx, pixmap.get(), nullptr); });
    return MakeObj(ctx, "image object", [&] { return pdf_add_image(ctx, doc, picture.get()); });
}

// The names built here from the indices must be the ones PdfPage wrote into the content: F for
// fonts, Im for images, GS for opacity states. A different order or prefix would make the page
// draw with the wrong resource or none.
HeldObj PdfBuilder::Library::Resources(pdf_document* doc, const PdfPage& page, FontCache& cache)
{
    fz_context* ctx = Ctx();
    auto resources = MakeObj(ctx, "page resources", [&] { return pdf_new_dict(ctx, doc, 4); });
    // Borrowed pointers into the resources dictionary; they are valid while the handle above holds
    // it and must not be dropped.
    pdf_obj* fonts = nullptr;
    pdf_obj* images = nullptr;
    pdf_obj* states = nullptr;
    Guard(ctx, "page resources", [&] {
        fonts = pdf_dict_put_dict(ctx, resources.get(), PDF_NAME(Font), 4);
        images = pdf_dict_put_dict(ctx, resources.get(), PDF_NAME(XObject), 4);
        states = pdf_dict_put_dict(ctx, resources.get(), PDF_NAME(ExtGState), 4);
    });
    for (size_t i = 0; i < page.fonts_.size(); ++i) {
        // Called outside Guard, because it makes handles and may throw, neither of which a guarded
        // body allows.
        pdf_obj* font = FontObject(doc, page.fonts_[i], cache);
        std::string name = "F" + std::to_string(i);
        Guard(ctx, "font resource", [&] { pdf_dict_puts(ctx, fonts, name.c_str(), font); });
    }
    for (size_t i = 0; i < page.images_.size(); ++i) {
        HeldObj image = ImageObject(doc, page.images_[i]);
        std::string name = "Im" + std::to_string(i);
        Guard(ctx, "image resource", [&] { pdf_dict_puts(ctx, images, name.c_str(), image.get()); });
    }
    for (size_t i = 0; i < page.alphas_.size(); ++i) {
        std::string name = "GS" + std::to_string(i);
        double fill = page.alphas_[i].fill, stroke = page.alphas_[i].stroke;
        // The lower-case key is the opacity of fills, the upper-case one that of strokes. A fill
        // at 0.5 made by FillPath thus gives ca 0.5 and CA 1.
        Guard(ctx, "graphics state resource", [&] {
            pdf_obj* state = pdf_dict_puts_dict(ctx, states, name.c_str(), 3);
            pdf_dict_put(ctx, state, PDF_NAME(Type), PDF_NAME(ExtGState));
            pdf_dict_put_real(ctx, state, PDF_NAME(ca), fill);
            pdf_dict_put_real(ctx, state, PDF_NAME(CA), stroke);
        });
    }
    return resources;
}

HeldObj PdfBuilder::Library::AddPage(pdf_document* doc, const PdfPage& page, FontCache& cache)
{
    fz_context* ctx = Ctx();
    HeldObj resources = Resources(doc, page, cache);
    // Works on a copy, so the page stays as it is and the builder can save it again or go on
    // drawing.
    std::string content = page.content_;
    // Closes the clips the page left open, one Q for each, so that its saves and restores balance.
    for (int i = 0; i < page.clipDepth_; ++i)
        content += "Q\n";
    auto buffer = Make<fz_buffer, fz_drop_buffer>(ctx, "page content", [&] {
        return fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char*>(content.data()),
                                              content.size());
    });
    fz_rect box = fz_make_rect(0, 0, static_cast<float>(page.width_), static_cast<float>(page.height_));
    auto pageObj = MakeObj(ctx, "add page",
                           [&] { return pdf_add_page(ctx, doc, box, page.rotate_, resources.get(), buffer.get()); });
    // Making the page object does not yet put it into the page tree; this does. INT_MAX means
    // after the last page, so the pages keep the order in which they were added.
    Guard(ctx, "insert page", [&] { pdf_insert_page(ctx, doc, INT_MAX, pageObj.get()); });
    return pageObj;
}

// Writes one link annotation and hangs it on its page. A null target makes it a web or mail link;
// otherwise it is a jump, either with its destination inside or through a name kept in the
// catalog. Names are used by the named kinds alone, but the number counts all links.
void PdfBuilder::Library::AddLink(pdf_document* doc, pdf_obj* pageObj, const PdfPage::LinkRequest& link,
                                  double pageHeight, pdf_obj* targetObj, double targetHeight, int number)
{
    // The buffer holds the longest positive number: 4 letters, 10 digits and the terminator make
    // 15. The padding keeps names in numeric order up to 9999, dest0002 before dest0010.
    char name4[16];
    std::snprintf(name4, sizeof name4, "dest%04d", number);
    const std::string name = name4;
    fz_context* ctx = Ctx();
    const Rect& a = link.area;
    // Link areas are measured from the top of the page and PDF from the bottom. On a page 792 high
    // an area at y 100 with height 20 spans 672 to 692.
    fz_rect rect = fz_make_rect(static_cast<float>(a.x), static_cast<float>(pageHeight - a.y - a.height),
                                static_cast<float>(a.x + a.width), static_cast<float>(pageHeight - a.y));
    auto annot = MakeObj(ctx, "link annotation", [&] { return pdf_add_new_dict(ctx, doc, 6); });
    const std::string& uri = link.uri;
    // Measured on the target page, whose height may differ from that of the page with the link:
    // 100 from the top of a page 792 high is 692.
    double top = targetHeight - link.targetY;
    Guard(ctx, "link annotation", [&] {
        pdf_dict_put(ctx, annot.get(), PDF_NAME(Type), PDF_NAME(Annot));
        pdf_dict_put(ctx, annot.get(), PDF_NAME(Subtype), PDF_NAME(Link));
        pdf_dict_put_rect(ctx, annot.get(), PDF_NAME(Rect), rect);
        pdf_obj* border = pdf_dict_put_array(ctx, annot.get(), PDF_NAME(Border), 3);
        // Three zeros mean a border of no width, so a viewer draws no frame that would show up in
        // the rendered pixels.
        pdf_array_push_int(ctx, border, 0);
        pdf_array_push_int(ctx, border, 0);
        pdf_array_push_int(ctx, border, 0);
        if (targetObj && link.named != 0) {
            // The destination goes under its name into the catalog: the old
            // dictionary for a name, the name tree (kept sorted) for a string.
            pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
            // This array is ours until one of the drop variants below hands it over. It reads:
            // page, XYZ, left 0, the top, and a null zoom, which keeps the reader's zoom as it is.
            pdf_obj* dest = pdf_new_array(ctx, doc, 5);
            pdf_array_push(ctx, dest, targetObj);
            pdf_array_push(ctx, dest, PDF_NAME(XYZ));
            pdf_array_push_real(ctx, dest, 0);
            pdf_array_push_real(ctx, dest, top);
            pdf_array_push(ctx, dest, PDF_NULL);
            const auto how = static_cast<PdfPage::NamedJump>(link.named - 1);
            if (how == PdfPage::NamedJump::DestName) {
                // The first such link creates the dictionary and later ones find it, so all names
                // end up in one place.
                pdf_obj* dests = pdf_dict_get(ctx, root, PDF_NAME(Dests));
                if (!dests)
                    dests = pdf_dict_put_dict(ctx, root, PDF_NAME(Dests), 4);
                pdf_dict_puts_drop(ctx, dests, name.c_str(), dest);
                pdf_dict_put_name(ctx, annot.get(), PDF_NAME(Dest), name.c_str());
            } else {
                // Walks down from the catalog through Names and Dests to the list of leaves,
                // creating the levels that do not exist yet. Only the first link of this kind does
                // so.
                pdf_obj* names = pdf_dict_get(ctx, root, PDF_NAME(Names));
                if (!names)
                    names = pdf_dict_put_dict(ctx, root, PDF_NAME(Names), 1);
                pdf_obj* tree = pdf_dict_get(ctx, names, PDF_NAME(Dests));
                if (!tree)
                    tree = pdf_dict_put_dict(ctx, names, PDF_NAME(Dests), 1);
                pdf_obj* leaves = pdf_dict_get(ctx, tree, PDF_NAME(Names));
                if (!leaves)
                    leaves = pdf_dict_put_array(ctx, tree, PDF_NAME(Names), 8);
                // Name and destination alternate in this one flat list, and readers search it as
                // sorted. Appending keeps it sorted because Build hands out rising numbers, so
                // links must not be added in another order.
                pdf_array_push_string(ctx, leaves, name.c_str(), name.size());
                pdf_array_push_drop(ctx, leaves, dest);
                // Both kinds look the name up in the tree; this one puts the string straight into
                // the annotation, the other goes through a GoTo action.
                if (how == PdfPage::NamedJump::DestString) {
                    pdf_dict_put_string(ctx, annot.get(), PDF_NAME(Dest), name.c_str(), name.size());
                } else {
                    pdf_obj* action = pdf_dict_put_dict(ctx, annot.get(), PDF_NAME(A), 2);
                    pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(GoTo));
                    pdf_dict_put_string(ctx, action, PDF_NAME(D), name.c_str(), name.size());
                }
            }
        } else if (targetObj) {
            pdf_obj* dest = pdf_dict_put_array(ctx, annot.get(), PDF_NAME(Dest), 5);
            pdf_array_push(ctx, dest, targetObj);
            pdf_array_push(ctx, dest, PDF_NAME(XYZ));
            pdf_array_push_real(ctx, dest, 0);
            pdf_array_push_real(ctx, dest, top);
            pdf_array_push(ctx, dest, PDF_NULL);
        } else {
            // A mail link ends up here as well, its address already starting with "mailto:".
            pdf_obj* action = pdf_dict_put_dict(ctx, annot.get(), PDF_NAME(A), 2);
            pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(URI));
            pdf_dict_put_string(ctx, action, PDF_NAME(URI), uri.c_str(), uri.size());
        }
        // The list is made with the page's first link, so a page without links gets none from
        // here.
        pdf_obj* annots = pdf_dict_get(ctx, pageObj, PDF_NAME(Annots));
        if (!annots)
            annots = pdf_dict_put_array(ctx, pageObj, PDF_NAME(Annots), 4);
        // The list takes its own reference; the handle gives up ours when the function returns.
        pdf_array_push(ctx, annots, annot.get());
    });
}

// Makes a new document from the recorded pages, in two passes: first all pages with their fonts
// and images, then the links. The pages themselves are not changed, so every save starts from the
// same state.
HeldDocument PdfBuilder::Library::Build(const std::vector<std::unique_ptr<PdfPage>>& pages)
{
    fz_context* ctx = Ctx();
    auto doc = Make<pdf_document, pdf_drop_document>(ctx, "create document", [&] { return pdf_create_document(ctx); });
    // Declared after the document, as the page objects are, so that if an exception leaves this
    // function they are released before it.
    FontCache fonts;
    std::vector<HeldObj> pageObjs;
    for (const auto& page : pages)
        pageObjs.push_back(AddPage(doc.get(), *page, fonts));
    // Links last: a jump needs its target page's object. Numbered in order,
    // so that destination names sort as written ("dest0001", "dest0002"...).
    int linkNumber = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        for (const PdfPage::LinkRequest& link : pages[p]->links_) {
            pdf_obj* target = nullptr;
            double targetHeight = 0;
            // An empty address marks a jump. Its page index was checked against 0 when the link
            // was made; the number of pages is known only now.
            if (link.uri.empty()) {
                if (link.targetPage >= static_cast<int>(pages.size()))
                    throw std::invalid_argument("a page link points to page index " + std::to_string(link.targetPage) +
                                                " of a document with " + std::to_string(pages.size()) + " pages");
                target = pageObjs[link.targetPage].get();
                targetHeight = pages[link.targetPage]->height_;
            }
            // The number rises before use, so the first link is 1. Web links take numbers too,
            // which may leave gaps in the destination names but not change their order.
            AddLink(doc.get(), pageObjs[p].get(), link, pages[p]->height_, target, targetHeight, ++linkNumber);
        }
    }
    return doc;
}

PdfBuilder::PdfBuilder() : library_(std::make_unique<Library>()) {}

// Defined here because Library is complete here, which the unique_ptr needs to destroy it.
PdfBuilder::~PdfBuilder() = default;

PdfPage& PdfBuilder::AddPage(double width, double height, int rotate)
{
    // Written as negated comparisons so that NaN is refused as well.
    if (!(width > 0) || !(height > 0))
        throw std::invalid_argument("a page needs a positive size");
    if (rotate != 0 && rotate != 90 && rotate != 180 && rotate != 270)
        throw std::invalid_argument("a page rotation is 0, 90, 180 or 270");
    // The page's glyph lookup keeps this bare pointer, so a page depends on its builder's Library.
    Library* library = library_.get();
    pages_.push_back(std::unique_ptr<PdfPage>(
        new PdfPage(width, height, rotate, [library](char32_t c) { return library->CidGlyph(c); })));
    // Pages are held by pointer, so this reference stays good when further pages are added.
    return *pages_.back();
}

void PdfBuilder::Save(const std::filesystem::path& path, const SaveOptions& options) const
{
    // The options come first, so that contradictory passwords are reported before a document is
    // built.
    pdf_write_options write = WriteOptions(options);
    HeldDocument doc = library_->Build(pages_);
    fz_context* ctx = library_->Ctx();
    // Kept in a variable outside the guarded call, which may not hold anything with a destructor.
    std::string file = path.string();
    Guard(ctx, "save PDF", [&] { pdf_save_document(ctx, doc.get(), file.c_str(), &write); });
}

std::vector<std::uint8_t> PdfBuilder::SaveToMemory(const SaveOptions& options) const
{
    pdf_write_options write = WriteOptions(options);
    HeldDocument doc = library_->Build(pages_);
    fz_context* ctx = library_->Ctx();
    // The output below writes into this buffer and is declared after it, so it is released first.
    auto buffer = Make<fz_buffer, fz_drop_buffer>(ctx, "output buffer", [&] { return fz_new_buffer(ctx, 8192); });
    auto out = Make<fz_output, fz_drop_output>(ctx, "output",
                                               [&] { return fz_new_output_with_buffer(ctx, buffer.get()); });
    Guard(ctx, "write PDF", [&] {
        pdf_write_document(ctx, doc.get(), out.get(), &write);
        // Closing flushes what the output still holds, so it has to come before the buffer's size
        // is read.
        fz_close_output(ctx, out.get());
    });
    // The bytes belong to the buffer, which goes away on return, so the result is a copy.
    unsigned char* data = nullptr;
    size_t size = fz_buffer_storage(ctx, buffer.get(), &data);
    return std::vector<std::uint8_t>(data, data + size);
}

// ---- Reading back ----

Rgb8 ReadPage::PixelAt(double x, double y) const
{
    // Rounding down before the test puts -0.5 at -1 and so outside; a plain cast would have made
    // it column 0. Points outside the page read as white, like blank paper.
    double fx = std::floor(x), fy = std::floor(y);
    if (fx < 0 || fy < 0 || fx >= pixelWidth || fy >= pixelHeight)
        return {255, 255, 255};
    const std::uint8_t* p = &pixels[(static_cast<size_t>(fy) * pixelWidth + static_cast<size_t>(fx)) * 3];
    return {p[0], p[1], p[2]};
}

namespace {

// Fills the text, the glyph list and the image count in one walk over the library's structured
// text. Lines end with a line feed, the last one too, and nothing extra marks the border between
// blocks.
void ReadText(fz_context* ctx, fz_page* page, ReadPage& out)
{
    fz_stext_options options{};
    // Without this flag the library leaves image blocks out, and the count would stay 0.
    options.flags = FZ_STEXT_PRESERVE_IMAGES;
    auto text = Make<fz_stext_page, fz_drop_stext_page>(ctx, "extract text", [&] {
        return fz_new_stext_page_from_page(ctx, page, &options);
    });
    std::wstring all;
    for (fz_stext_block* block = text.get()->first_block; block; block = block->next) {
        if (block->type == FZ_STEXT_BLOCK_IMAGE) {
            ++out.imageCount;
            continue;
        }
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                all += static_cast<wchar_t>(ch->c);
                // The box is the upright rectangle around the glyph's quad, so for turned text it
                // is larger than the glyph; the origin is the point on the baseline.
                out.glyphs.push_back({static_cast<char32_t>(ch->c), ToRect(fz_rect_from_quad(ch->quad)),
                                      ch->origin.x, ch->origin.y, ch->size, fz_font_name(ctx, ch->font),
                                      static_cast<std::uint32_t>(ch->color)});
            }
            all += L'\n';
        }
    }
    out.text = WStringToUtf8(all);
}

void ReadLinks(fz_context* ctx, fz_document* doc, fz_page* page, ReadPage& out)
{
    auto links = Make<fz_link, fz_drop_link>(ctx, "load links", [&] { return fz_load_links(ctx, page); });
    for (fz_link* link = links.get(); link; link = link->next) {
        ReadLink read{ToRect(link->rect), link->uri ? link->uri : ""};
        // Links out of the document keep the default target of ReadLink; those within it are
        // resolved to a page and a height.
        if (link->uri && !fz_is_external_link(ctx, link->uri)) {
            float x = 0, y = 0;
            int number = -1;
            Guard(ctx, "resolve link", [&] {
                // The library answers with a chapter and a page in it; the next call turns that
                // into an index counted over the whole document. The x it also reports is not
                // kept.
                fz_location location = fz_resolve_link(ctx, doc, link->uri, &x, &y);
                number = fz_page_number_from_location(ctx, doc, location);
            });
            read.targetPage = number;
            read.targetY = y;
        }
        out.links.push_back(std::move(read));
    }
}

// Draws the page at one pixel per point, since the matrix is the identity, so PixelAt can be asked
// with page coordinates. The last argument leaves out the alpha channel, which makes it three
// bytes a pixel.
void Render(fz_context* ctx, fz_page* page, ReadPage& out)
{
    auto pixmap = Make<fz_pixmap, fz_drop_pixmap>(ctx, "render page", [&] {
        return fz_new_pixmap_from_page(ctx, page, fz_identity, fz_device_rgb(ctx), 0);
    });
    out.pixelWidth = fz_pixmap_width(ctx, pixmap.get());
    out.pixelHeight = fz_pixmap_height(ctx, pixmap.get());
    const unsigned char* samples = fz_pixmap_samples(ctx, pixmap.get());
    std::ptrdiff_t stride = fz_pixmap_stride(ctx, pixmap.get());
    size_t row = static_cast<size_t>(out.pixelWidth) * 3;
    // Rows are packed without the library's padding, because PixelAt computes its position from
    // the width alone.
    out.pixels.resize(row * out.pixelHeight);
    for (int y = 0; y < out.pixelHeight; ++y)
        std::memcpy(out.pixels.data() + y * row, samples + y * stride, row);
}

ReadPage ReadPageAt(fz_context* ctx, fz_document* doc, int index)
{
    auto page = Make<fz_page, fz_drop_page>(ctx, "load page", [&] { return fz_load_page(ctx, doc, index); });
    ReadPage out;
    fz_rect bounds{};
    // The bounds include the page's rotation, so a page of 612 by 792 turned by 90 reads as 792 by
    // 612.
    Guard(ctx, "page size", [&] { bounds = fz_bound_page(ctx, page.get()); });
    out.width = bounds.x1 - bounds.x0;
    out.height = bounds.y1 - bounds.y0;
    ReadText(ctx, page.get(), out);
    ReadLinks(ctx, doc, page.get(), out);
    Render(ctx, page.get(), out);
    return out;
}

// The library's answer is a set of bits and the strongest right wins: 6, where the password is
// both the user's and the owner's, gives Owner. Without a bit set the password was rejected.
Access AccessFrom(int authentication)
{
    if (authentication & 4)
        return Access::Owner;
    if (authentication & 2)
        return Access::User;
    return authentication & 1 ? Access::Open : Access::Rejected;
}

}  // namespace

ReadBack ReadBackPdf(const std::filesystem::path& path, const std::string& password)
{
    // Reading has a context of its own, independent of any builder. It is declared before the
    // document, so the document is released first.
    ContextPtr owner = NewQuietContext();
    fz_context* ctx = owner.get();
    // Opening a file needs the handlers, which recognise its format; creating a PDF in the builder
    // does not go through them.
    Guard(ctx, "register document handlers", [&] { fz_register_document_handlers(ctx); });
    std::string file = path.string();
    auto doc = Make<fz_document, fz_drop_document>(ctx, "open PDF", [&] { return fz_open_document(ctx, file.c_str()); });

    ReadBack result;
    int needs = 0;
    Guard(ctx, "password check", [&] { needs = fz_needs_password(ctx, doc.get()); });
    result.needsPassword = needs != 0;
    // A password is tried even on a file that opens without one, since an owner password may still
    // raise the access. If neither holds, access keeps its default.
    if (needs || !password.empty()) {
        int authentication = 0;
        Guard(ctx, "authenticate", [&] { authentication = fz_authenticate_password(ctx, doc.get(), password.c_str()); });
        result.access = AccessFrom(authentication);
        if (result.access == Access::Rejected && !needs)
            result.access = Access::Open;  // a wrong password does not lock an open file
        // A rejected password is an answer and not an error: the result comes back without pages,
        // with needsPassword set, for the test to check.
        if (result.access == Access::Rejected)
            return result;
    }
    int count = 0;
    Guard(ctx, "count pages", [&] { count = fz_count_pages(ctx, doc.get()); });
    for (int i = 0; i < count; ++i)
        result.pages.push_back(ReadPageAt(ctx, doc.get(), i));
    return result;
}

}  // namespace pwtest

#include "engine/ConversionEngine.h"
#include "engine/PageTree.h"
#include "engine/Passwords.h"
#include "engine/devices/Fitz.h"
#include "engine/devices/PageRenderer.h"
#include "model/Encoding.h"
#include "model/PageRecords.h"
#include "tests/support/PdfFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using pwtest::Encryption;
using pwtest::PdfBuilder;
using pwtest::SaveOptions;

std::wstring Wide(const std::filesystem::path& path)
{
    return Utf8ToWString(path.string());
}

// An engine's settings with a known page count.
EngineSettings Known(int pageCount)
{
    EngineSettings settings;
    settings.knownPageCount = pageCount;
    return settings;
}

void SaveThreePages(const std::filesystem::path& path, const SaveOptions& options = {})
{
    PdfBuilder builder;
    for (int i = 0; i < 3; ++i)
        builder.AddPage(400, 300).Text(50, 100, "page");
    builder.Save(path, options);
}

void SaveOnePage(const std::filesystem::path& path)
{
    PdfBuilder builder;
    builder.AddPage(400, 300).Text(50, 100, "other");
    builder.Save(path, {});
}

// A change to a page tree: `kids` are its root's kids, five pages at first.
using TreeDamage = void (*)(fz_context* ctx, pdf_document* doc, pdf_obj* root, pdf_obj* kids);

// Five pages in one flat tree (400 x 300 points, or `sizes`), saved again by
// the library once `damage` changed their tree.
void SaveFivePagesDamaged(const std::filesystem::path& path, TreeDamage damage,
                          const std::vector<std::pair<double, double>>& sizes = {})
{
    PdfBuilder builder;
    for (int i = 0; i < 5; ++i) {
        const auto [width, height] = i < static_cast<int>(sizes.size()) ? sizes[static_cast<std::size_t>(i)]
                                                                         : std::pair<double, double>{400, 300};
        builder.AddPage(width, height).Text(50, 100, "page");
    }
    const std::string source = path.string() + ".sound.pdf";
    builder.Save(source, {});
    const char* from = source.c_str();
    const std::string target = path.string();
    const char* to = target.c_str();
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    pdf_document* doc = nullptr;
    fz_var(doc);
    bool saved = false;
    fz_var(saved);
    fz_try(ctx) {
        doc = pdf_open_document(ctx, from);
        pdf_obj* root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages");
        damage(ctx, doc, root, pdf_dict_get(ctx, root, PDF_NAME(Kids)));
        pdf_save_document(ctx, doc, to, &pdf_default_write_options);
        saved = true;
    }
    fz_always(ctx) pdf_drop_document(ctx, doc);
    fz_catch(ctx) saved = false;
    fz_drop_context(ctx);
    std::filesystem::remove(source);
    ASSERT_TRUE(saved);
}

struct OpenCase {
    const char* name;
    Encryption encryption;
    std::string user;
    std::string owner;
    std::string passwordA;
    std::string passwordB;
    int expected;
};

// Both ways of opening (the engine and the quick count at import) give the
// same result codes for the same file and passwords.
TEST(ConversionEngine, OpenResultsForPasswordsAndFiles)
{
    const OpenCase cases[] = {
        {"plain", Encryption::None, "", "", "", "", 3},
        {"plain ignores a password", Encryption::None, "", "", "anything", "", 3},
        {"B when A is empty", Encryption::Aes128, "user", "owner", "", "user", 3},
        {"A before B", Encryption::Aes128, "user", "owner", "user", "wrong", 3},
        {"A wrong, B right: A alone counts", Encryption::Aes128, "user", "owner", "wrong", "user", OPEN_BAD_PASSWORD},
        {"two empty passwords", Encryption::Aes128, "user", "owner", "", "", OPEN_BAD_PASSWORD},
        {"AES-256 user password", Encryption::Aes256, "user", "owner", "user", "", 3},
        {"AES-256 owner password", Encryption::Aes256, "user", "owner", "owner", "", 3},
        {"RC4 owner password", Encryption::Rc4_128, "user", "owner", "", "owner", 3},
        // "café" typed with the accent as a separate character opens the
        // composed password the file was encrypted with.
        {"decomposed accents", Encryption::Aes256, "caf\xc3\xa9", "owner", "cafe\xcc\x81", "", 3},
        {"decomposed accents, RC4", Encryption::Rc4_128, "caf\xc3\xa9", "owner", "cafe\xcc\x81", "", 3},
    };
    pwtest::TempDir dir;
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "case.pdf";
        SaveThreePages(path, SaveOptions{c.user, c.owner, c.encryption});
        CConversionEngine engine;
        EXPECT_EQ(engine.OpenDocument(Wide(path), c.passwordA, c.passwordB), c.expected);
        EXPECT_EQ(GetPdfPageCount(Wide(path), c.passwordA, c.passwordB), c.expected);
        if (c.expected >= 0) {
            EXPECT_EQ(engine.Password(), c.passwordA.empty() ? c.passwordB : c.passwordA);
        }
    }
}

TEST(ConversionEngine, MissingAndDamagedFiles)
{
    pwtest::TempDir dir;
    const auto garbage = dir / "garbage.pdf";
    std::ofstream(garbage) << "this is not a PDF at all, just some text without any objects\n";
    const auto truncated = dir / "truncated.pdf";
    {
        const auto bytes = [] {
            PdfBuilder builder;
            builder.AddPage().Text(50, 50, "x");
            return builder.SaveToMemory();
        }();
        std::ofstream(truncated, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 20);
    }
    struct Case {
        std::filesystem::path path;
        int expected;
    } cases[] = {
        {dir / "missing.pdf", OPEN_FILE_FAILED},
        {dir.path(), OPEN_LIBRARY_ERROR},  // a folder opens as a stream but is no document
        {garbage, OPEN_LIBRARY_ERROR},
        {truncated, OPEN_LIBRARY_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        CConversionEngine engine;
        const int result = engine.OpenDocument(Wide(c.path), "", "");
        if (c.path == dir.path())
            EXPECT_LT(result, 0);  // some systems refuse to read a folder at all
        else
            EXPECT_EQ(result, c.expected);
        float w = 1, h = 1;
        engine.GetPageSize(1, w, h);  // no crash on a failed open
        EXPECT_EQ(w, 0.0f);
        engine.CloseDocument();
        engine.CloseDocument();
    }
    EXPECT_EQ(GetPdfPageCount(Wide(dir / "missing.pdf"), "", ""), OPEN_FILE_FAILED);
    EXPECT_EQ(GetPdfPageCount(Wide(garbage), "", ""), OPEN_LIBRARY_ERROR);
}

// A file the library cannot get the memory to open fails for memory, not as
// a damaged file: one whose cross-reference table is missing makes the
// library rebuild it, sized by the highest object number it finds
// (8,388,000, hundreds of megabytes of entries), in a process whose address
// space has a few dozen megabytes to spare. The same file opens where the
// memory is there.
TEST(ConversionEngine, AFileThatCannotGetTheMemoryToOpenSaysSo)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    pwtest::TempDir dir;
    const auto path = dir / "renumbered.pdf";
    std::ofstream(path, std::ios::binary)
        << "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] "
           "/Count 1 >>\nendobj\n3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\nendobj\n"
           "8388000 0 obj\n<< >>\nendobj\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n";
    const auto openWithin = [&path](rlim_t spare) {
        CConversionEngine engine;
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        rlimit limit{};
        if (pages <= 0 || getrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(2);
        limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + spare;
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(2);
        const int opened = engine.OpenDocument(Wide(path), "", "");
        std::_Exit(opened == OPEN_NO_MEMORY ? 0 : opened == 1 ? 1 : 3);
    };
    EXPECT_EXIT(openWithin(rlim_t{48} << 20), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(openWithin(rlim_t{4} << 30), testing::ExitedWithCode(1), "");
}

// The Unicode library that composes passwords is loaded at the first that
// needs it, here from several threads at once; ASCII needs none.
TEST(ConversionEngine, PasswordsComposeWhenFirstNeededFromSeveralThreads)
{
    struct Case {
        std::string typed;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"cafe\xcc\x81", {"cafe\xcc\x81", "caf\xa8\xa6", "caf\xc3\xa9"}},  // e and a combining acute
        {"caf\xc3\xa9", {"caf\xa8\xa6", "caf\xc3\xa9"}},                    // already composed
        {"secret", {"secret"}},
        // Characters whose composed form is longer than they are.
        {"\xe0\xa5\x98\xe0\xa5\x98", {"\xe0\xa5\x98\xe0\xa5\x98", "\xe0\xa4\x95\xe0\xa4\xbc\xe0\xa4\x95\xe0\xa4\xbc"}},  // U+0958 twice
        {"x\xcd\x84\xcd\x84", {"x\xcd\x84\xcd\x84", "\xe1\xba\x8d\xcc\x81\xcc\x88\xcc\x81"}},  // U+0344 twice
    };
    std::vector<std::vector<std::vector<std::string>>> got(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < got.size(); ++t) {
        threads.emplace_back([&cases, &got, t] {
            for (const Case& c : cases)
                got[t].push_back(PasswordCandidates(c.typed));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < got.size(); ++t) {
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].typed);
            EXPECT_EQ(got[t][i], cases[i].expected);
        }
    }
}

// Chinese passwords of older files were encrypted as code-page-936 bytes; the
// user types them as text.
TEST(ConversionEngine, OpensAPasswordStoredAsCodePage936Bytes)
{
    const std::string typed = "\xE5\xAF\x86\xE7\xA0\x81";  // 密码 in UTF-8
    const std::vector<std::string> candidates = PasswordCandidates(typed);
    ASSERT_EQ(candidates.size(), 2u);
    EXPECT_EQ(candidates[0], "\xC3\xDC\xC2\xEB");  // the same in code page 936
    EXPECT_EQ(candidates[1], typed);
    EXPECT_EQ(PasswordCandidates("plain"), std::vector<std::string>{"plain"});
    EXPECT_EQ(PasswordCandidates(""), std::vector<std::string>{""});

    pwtest::TempDir dir;
    const auto legacy = dir / "legacy.pdf";
    SaveThreePages(legacy, SaveOptions{candidates[0], "owner", Encryption::Rc4_128});
    const auto modern = dir / "modern.pdf";
    SaveThreePages(modern, SaveOptions{typed, "owner", Encryption::Aes256});
    CConversionEngine engine;
    EXPECT_EQ(engine.OpenDocument(Wide(legacy), typed, ""), 3);
    EXPECT_EQ(engine.OpenDocument(Wide(modern), typed, ""), 3);
    EXPECT_EQ(GetPdfPageCount(Wide(legacy), typed, ""), 3);
}

TEST(ConversionEngine, ReopeningReleasesTheOpenDocumentAndResetsPerDocumentState)
{
    pwtest::TempDir dir;
    const auto three = dir / "three.pdf";
    SaveThreePages(three);
    const auto one = dir / "one.pdf";
    {
        PdfBuilder builder;
        builder.AddPage(200, 100).Text(10, 50, "x");
        builder.Save(one);
    }
    CConversionEngine engine;
    ASSERT_EQ(engine.OpenDocument(Wide(three), "", ""), 3);
    ASSERT_EQ(engine.OpenDocument(Wide(one), "", ""), 1);  // no close in between: nothing leaks
    float w = 0, h = 0;
    engine.GetPageSize(1, w, h);
    EXPECT_FLOAT_EQ(w, 200);
    EXPECT_FLOAT_EQ(h, 100);
    for (int bad : {0, 2, -1}) {
        engine.GetPageSize(bad, w, h);
        EXPECT_EQ(w, 0.0f);
        EXPECT_EQ(h, 0.0f);
    }
}

TEST(ConversionEngine, CloseDeletesPageImagesAndIsRepeatable)
{
    pwtest::TempDir dir;
    const auto pdf = dir / "doc.pdf";
    SaveThreePages(pdf);
    CConversionEngine engine;
    ASSERT_EQ(engine.OpenDocument(Wide(pdf), "", ""), 3);
    engine.Renderer();
    const auto image = dir / "page1.jpg";
    std::ofstream(image) << "jpeg";
    engine.KeepPageImage(Wide(image));
    engine.KeepPageImage(Wide(dir / "already-gone.jpg"));
    engine.CloseDocument();
    EXPECT_FALSE(std::filesystem::exists(image));
    EXPECT_FALSE(engine.IsOpen());
    // The images were forgotten with the document: a file made since under
    // the same name is not the engine's.
    std::ofstream(image) << "jpeg";
    engine.CloseDocument();
    EXPECT_FALSE(engine.IsOpen());
    EXPECT_TRUE(std::filesystem::exists(image));
}

TEST(ConversionEngine, PreviewEngineHasNoFontMap)
{
    std::unique_ptr<CConversionEngine> preview(CConversionEngine::InitWithoutFontMap());
    EXPECT_EQ(preview->Fonts(), nullptr);
    CConversionEngine converting;
    EXPECT_NE(converting.Fonts(), nullptr);
    // A page's defaults, wherever its options are made.
    const PageOptions options;
    EXPECT_EQ(options.ocrLanguage, "eng");
}

TEST(ConversionEngine, PageCountTakesLongPathsAndRefusesWhatIsNotAFile)
{
    pwtest::TempDir dir;
    const auto pdf = dir / "doc.pdf";
    SaveThreePages(pdf);
    // Over 1023 bytes but within the system's limit: a real document, which
    // once counted as a document of no pages that converted "done".
    std::string longPath = dir.path().string();
    while (longPath.size() < 1100)
        longPath += "/.";
    longPath += "/doc.pdf";
    EXPECT_EQ(GetPdfPageCount(Utf8ToWString(longPath), "", ""), 3);
    std::string tooLong = dir.path().string();
    while (tooLong.size() < PATH_MAX + 10)
        tooLong += "/.";
    EXPECT_EQ(GetPdfPageCount(Utf8ToWString(tooLong + "/doc.pdf"), "", ""), OPEN_PATH_TOO_LONG);

    // A pipe would block in open and a device would never end: both are
    // refused at once, as is a folder.
    const auto fifo = dir / "pipe.pdf";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::wstring, int> cases[] = {
        {Wide(fifo), OPEN_NOT_A_FILE},
        {L"/dev/zero", OPEN_NOT_A_FILE},
        {Wide(dir.path()), OPEN_NOT_A_FILE},
        {Wide(dir / "missing.pdf"), OPEN_FILE_FAILED},
    };
    for (const auto& [path, code] : cases) {
        EXPECT_EQ(GetPdfPageCount(path, "", ""), code) << WStringToUtf8(path);
        CConversionEngine engine;
        EXPECT_EQ(engine.OpenDocument(path, "", ""), code) << WStringToUtf8(path);
    }
}

TEST(ConversionEngine, FileNamesKeepBackslashesAndTheirOwnBytes)
{
    pwtest::TempDir dir;
    // On Linux a backslash is part of the name, and a Latin-1 name is not
    // UTF-8: both must open the file they name and no other.
    const std::string latin1 = "caf\xe9.pdf";
    SaveThreePages(dir / "back\\slash.pdf");
    std::filesystem::create_directories(dir / "back");
    SaveOnePage(dir / "back" / "slash.pdf");
    SaveThreePages(dir.path() / latin1);
    EXPECT_EQ(GetPdfPageCount(Wide(dir / "back\\slash.pdf"), "", ""), 3);
    EXPECT_EQ(GetPdfPageCount(PathBytesToWide((dir.path() / latin1).string()), "", ""), 3);
    EXPECT_EQ(WideToPathBytes(PathBytesToWide(latin1)), latin1);
}

TEST(ConversionEngine, PageCountIsWhatThePageTreeHolds)
{
    // Page trees that announce two billion and a hundred million pages over
    // one real page: per-page state must follow the one page.
    for (const char* name : {"count-2147483647.pdf", "count-100000000.pdf"}) {
        const std::wstring path = Utf8ToWString(std::string(PW_SOURCE_DIR) + "/tests/fuzz/seeds/" + name);
        EXPECT_EQ(GetPdfPageCount(path, "", ""), 1) << name;
        CConversionEngine engine;
        EXPECT_EQ(engine.OpenDocument(path, "", ""), 1) << name;
    }
}

TEST(ConversionEngine, AnotherEngineOfTheFileTakesItsSoundPageCount)
{
    pwtest::TempDir dir;
    SaveThreePages(dir / "three.pdf");
    const std::wstring sound = Wide(dir / "three.pdf");
    CConversionEngine owner;
    ASSERT_EQ(owner.OpenDocument(sound, "", ""), 3);
    EXPECT_EQ(owner.SoundPageCount(), 3);
    // The count the owner found, or one the file no longer announces (it
    // changed since), which is walked again.
    for (const int known : {3, 2, 5}) {
        CConversionEngine helper(Known(known));
        EXPECT_EQ(helper.OpenDocument(sound, "", ""), 3) << known;
    }
    owner.CloseDocument();
    EXPECT_EQ(owner.SoundPageCount(), -1);

    // A tree announcing pages it lacks is never sound: an engine opening it
    // for the same conversion walks it as the first did.
    for (const char* name : {"count-2147483647.pdf", "count-100000000.pdf"}) {
        const std::wstring path = Utf8ToWString(std::string(PW_SOURCE_DIR) + "/tests/fuzz/seeds/" + name);
        CConversionEngine first;
        ASSERT_EQ(first.OpenDocument(path, "", ""), 1) << name;
        EXPECT_EQ(first.SoundPageCount(), -1) << name;
        CConversionEngine helper(Known(first.SoundPageCount()));
        EXPECT_EQ(helper.OpenDocument(path, "", ""), 1) << name;
    }
}

// The count found at import spares every engine of the conversion its walk
// of the page tree only when it is as sound as an engine's own: a file that
// was repaired, or whose tree announces pages it lacks, is walked by each
// engine as before, so that no page is lost.
TEST(ConversionEngine, ASoundImportCountSparesTheEnginesTheirWalk)
{
    pwtest::TempDir dir;
    SaveThreePages(dir / "three.pdf");
    // No cross-reference table: the library rebuilds it at open.
    std::ofstream(dir / "repaired.pdf", std::ios::binary)
        << "%PDF-1.4\n"
           "1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
           "2 0 obj <</Type/Pages/Kids[3 0 R 4 0 R 5 0 R]/Count 3>> endobj\n"
           "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]>> endobj\n"
           "4 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]>> endobj\n"
           "5 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 400 400]>> endobj\n"
           "trailer <</Root 1 0 R>>\n%%EOF\n";
    struct Case {
        const char* name;
        std::filesystem::path path;
        int pages;
        bool sound;
    };
    const std::string seeds = std::string(PW_SOURCE_DIR) + "/tests/fuzz/seeds/";
    const Case cases[] = {
        {"a sound file", dir / "three.pdf", 3, true},
        {"a repaired file", dir / "repaired.pdf", 3, false},
        {"a tree announcing pages it lacks", seeds + "count-100000000.pdf", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = Wide(c.path);
        int sound = -2;
        long long walks = PageTreeWalkCount();
        ASSERT_EQ(GetPdfPageCount(path, "", "", &sound), c.pages);
        EXPECT_EQ(PageTreeWalkCount(), walks + 1) << "the import walks the tree";
        EXPECT_EQ(sound, c.sound ? c.pages : -1);

        // An engine given the import's count, whatever its soundness.
        walks = PageTreeWalkCount();
        CConversionEngine engine(Known(c.pages));
        EXPECT_EQ(engine.OpenDocument(path, "", ""), c.pages);
        EXPECT_EQ(PageTreeWalkCount(), walks + (c.sound ? 0 : 1));
        EXPECT_EQ(engine.SoundPageCount(), c.sound ? c.pages : -1);
        // A count the file no longer announces is walked again.
        walks = PageTreeWalkCount();
        CConversionEngine changed(Known(c.pages + 1));
        EXPECT_EQ(changed.OpenDocument(path, "", ""), c.pages);
        EXPECT_EQ(PageTreeWalkCount(), walks + 1);
    }
}

// A damaged page tree gives every page the library's own lookup reaches,
// numbered as it numbers them, and declares the pages its counts promise.
TEST(ConversionEngine, PageCountIsEveryPageTheLibraryReachesAndDeclaredIsWhatTheTreeCounts)
{
    struct Case {
        const char* name;
        TreeDamage damage;
        int pages;
        int declared;
    };
    const Case cases[] = {
        {"a sound tree", [](fz_context*, pdf_document*, pdf_obj*, pdf_obj*) {}, 5, 5},
        // The library loads any kid that is not a node as a page, an
        // empty one when it is no page at all.
        {"a number as the last kid",
         [](fz_context* ctx, pdf_document*, pdf_obj*, pdf_obj* kids) {
             pdf_array_put_drop(ctx, kids, 4, pdf_new_int(ctx, 42));
         },
         5, 5},
        {"a string as the last kid",
         [](fz_context* ctx, pdf_document*, pdf_obj*, pdf_obj* kids) {
             pdf_array_put_drop(ctx, kids, 4, pdf_new_string(ctx, "x", 1));
         },
         5, 5},
        {"kids of the wrong types",
         [](fz_context* ctx, pdf_document*, pdf_obj*, pdf_obj* kids) {
             pdf_dict_put(ctx, pdf_array_get(ctx, kids, 3), PDF_NAME(Type), PDF_NAME(Font));
             pdf_dict_put(ctx, pdf_array_get(ctx, kids, 4), PDF_NAME(Type), PDF_NAME(Catalog));
         },
         5, 5},
        // A page with kids but also a media box is a page to the library,
        // and takes one number, not its missing count.
        {"a page without a type that has kids",
         [](fz_context* ctx, pdf_document*, pdf_obj*, pdf_obj* kids) {
             pdf_obj* page = pdf_array_get(ctx, kids, 1);
             pdf_dict_del(ctx, page, PDF_NAME(Type));
             pdf_dict_put_array(ctx, page, PDF_NAME(Kids), 0);
         },
         5, 5},
        // What the library never finds is declared, not counted.
        {"a page typed as a node takes no number",
         [](fz_context* ctx, pdf_document*, pdf_obj*, pdf_obj* kids) {
             pdf_dict_put(ctx, pdf_array_get(ctx, kids, 2), PDF_NAME(Type), PDF_NAME(Pages));
         },
         4, 5},
        {"a null last kid",
         [](fz_context* ctx, pdf_document*, pdf_obj*, pdf_obj* kids) { pdf_array_put(ctx, kids, 4, PDF_NULL); },
         4, 5},
        {"a node that lacks its kids",
         [](fz_context* ctx, pdf_document* doc, pdf_obj*, pdf_obj* kids) {
             pdf_obj* node = pdf_add_new_dict(ctx, doc, 2);
             pdf_dict_put(ctx, node, PDF_NAME(Type), PDF_NAME(Pages));
             pdf_dict_put_int(ctx, node, PDF_NAME(Count), 2);
             pdf_array_delete(ctx, kids, 4);
             pdf_array_put_drop(ctx, kids, 3, node);
         },
         3, 5},
        // The root's count is what the library looks for, however its kids
        // count: pages beyond it are not declared.
        {"a root counting fewer pages than its kids",
         [](fz_context* ctx, pdf_document*, pdf_obj* root, pdf_obj*) {
             pdf_dict_put_int(ctx, root, PDF_NAME(Count), 3);
         },
         3, 3},
        {"a kid counting more pages than the root",
         [](fz_context* ctx, pdf_document* doc, pdf_obj*, pdf_obj* kids) {
             pdf_obj* node = pdf_add_new_dict(ctx, doc, 2);
             pdf_dict_put(ctx, node, PDF_NAME(Type), PDF_NAME(Pages));
             pdf_dict_put_int(ctx, node, PDF_NAME(Count), INT_MAX);
             pdf_array_put_drop(ctx, kids, 4, node);
         },
         4, 5},
        // An entry that reads as null is a page found that cannot be read; a
        // tree of nothing else holds no page that can be read.
        {"a reference to a null object as the last kid",
         [](fz_context* ctx, pdf_document* doc, pdf_obj*, pdf_obj* kids) {
             pdf_array_put_drop(ctx, kids, 4, pdf_add_object(ctx, doc, PDF_NULL));
         },
         5, 5},
        {"every kid a reference to a null object",
         [](fz_context* ctx, pdf_document* doc, pdf_obj*, pdf_obj* kids) {
             for (int i = 0; i < 5; ++i)
                 pdf_array_put_drop(ctx, kids, i, pdf_add_object(ctx, doc, PDF_NULL));
         },
         0, 5},
    };
    pwtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / "damaged.pdf";
        SaveFivePagesDamaged(file, c.damage);
        int sound = -2;
        EXPECT_EQ(GetPdfPageCount(Wide(file), "", "", &sound), c.pages);
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Wide(file), "", ""), c.pages);
        EXPECT_EQ(engine.DeclaredPageCount(), c.declared);
        // A tree that lacks pages is never sound, so that every engine of
        // the conversion walks it and finds what it declares.
        const bool whole = c.pages == c.declared;
        EXPECT_EQ(sound, whole ? c.pages : -1);
        EXPECT_EQ(engine.SoundPageCount(), whole ? c.pages : -1);
        CConversionEngine helper(Known(sound));
        ASSERT_EQ(helper.OpenDocument(Wide(file), "", ""), c.pages);
        EXPECT_EQ(helper.DeclaredPageCount(), c.declared);
        engine.CloseDocument();
        EXPECT_EQ(engine.DeclaredPageCount(), -1);
    }
}


// The root's first `held` kids move under a node that counts one page, in
// their place; the root counts `rootCount`.
void GatherUnderShortNode(fz_context* ctx, pdf_document* doc, pdf_obj* root, pdf_obj* kids, int held, int rootCount)
{
    pdf_obj* node = pdf_add_new_dict(ctx, doc, 3);
    pdf_dict_put(ctx, node, PDF_NAME(Type), PDF_NAME(Pages));
    pdf_dict_put_int(ctx, node, PDF_NAME(Count), 1);
    pdf_obj* list = pdf_dict_put_array(ctx, node, PDF_NAME(Kids), held);
    for (int i = 0; i < held; ++i) {
        pdf_array_push(ctx, list, pdf_array_get(ctx, kids, 0));
        pdf_array_delete(ctx, kids, 0);
    }
    pdf_array_insert(ctx, kids, node, 0);
    pdf_drop_obj(ctx, node);
    pdf_dict_put_int(ctx, root, PDF_NAME(Count), rootCount);
}

// A node that counts fewer pages than its kids hold: the pages the preview
// lays out, measured from the tree, are the pages the engine loads, page by
// page, whether the root's count cuts through that node or not.
TEST(ConversionEngine, MeasuredSizesAreThoseOfThePagesLoadedUnderANodeThatCountsShort)
{
    // Pages 1 to 5 of the fixture, each of its own size.
    const std::vector<std::pair<double, double>> sizes = {{100, 110}, {300, 200}, {600, 800}, {500, 400}, {250, 700}};
    struct Case {
        const char* name;
        TreeDamage damage;
        std::vector<int> order;  // the fixture's pages as the engine numbers them
    };
    const Case cases[] = {
        // The walk stops at the root's count inside the node, past what it counts.
        {"the root's count cuts through a node of three counted as one",
         [](fz_context* ctx, pdf_document* doc, pdf_obj* root, pdf_obj* kids) {
             GatherUnderShortNode(ctx, doc, root, kids, 3, 2);
         },
         {1, 2}},
        {"a node of two counted as one, walked whole",
         [](fz_context* ctx, pdf_document* doc, pdf_obj* root, pdf_obj* kids) {
             GatherUnderShortNode(ctx, doc, root, kids, 2, 4);
         },
         {1, 2, 3, 4}},
    };
    pwtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / "short.pdf";
        SaveFivePagesDamaged(file, c.damage, sizes);
        CConversionEngine engine;
        const int pages = engine.OpenDocument(Wide(file), "", "");
        ASSERT_EQ(pages, static_cast<int>(c.order.size()));
        const std::optional<PageSizeRuns> measured = engine.MeasurePageSizes(pages, {612, 792});
        ASSERT_TRUE(measured.has_value());
        for (int page = 1; page <= pages; ++page) {
            SCOPED_TRACE(page);
            const auto& [width, height] = sizes[static_cast<std::size_t>(c.order[page - 1] - 1)];
            const PageSizeRuns::Size laidOut = measured->At(page - 1);
            EXPECT_EQ(laidOut, (PageSizeRuns::Size{static_cast<float>(width), static_cast<float>(height)}));
            float w = 0, h = 0;
            engine.GetPageSize(page, w, h);
            EXPECT_EQ(w, laidOut.width);
            EXPECT_EQ(h, laidOut.height);
        }
    }
}

// A page under a chain of `levels` page-tree nodes, the root the first, each
// the only kid of the one above: written by hand, for the library's writer
// would take as long as the walk it tests.
void WriteDeepTree(const std::filesystem::path& path, std::size_t levels)
{
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    const auto add = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    for (std::size_t level = 0; level < levels; ++level) {
        const std::string parent = level > 0 ? " /Parent " + std::to_string(level + 1) + " 0 R" : "";
        add("<< /Type /Pages /Count 1 /Kids [" + std::to_string(level + 3) + " 0 R]" + parent + " >>");
    }
    add("<< /Type /Page /Parent " + std::to_string(levels + 1) + " 0 R /MediaBox [0 0 300 200] >>");
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    char row[32];
    for (const std::size_t offset : offsets) {
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", offset);
        out += row;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << out;
}

// Each level of a page tree costs the node's objects and the walk's record
// of it, and a few MB of file nest millions of levels: a tree whose only
// page lies deeper than the bound is refused, as the import counts it and
// as an engine opens it, before the levels past the bound are read; one as
// deep as the bound opens, and its page loads.
TEST(ConversionEngine, APageTreeDeeperThanTheBoundIsRefused)
{
    struct Case {
        std::size_t levels;
        int opened;
    };
    const Case cases[] = {
        {kMostPageTreeDepth, 1},
        {kMostPageTreeDepth + 1, OPEN_TREE_TOO_DEEP},
    };
    pwtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levels);
        const std::filesystem::path file = dir / "deep.pdf";
        WriteDeepTree(file, c.levels);
        EXPECT_EQ(GetPdfPageCount(Wide(file), "", ""), c.opened) << "as the import counts it";
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Wide(file), "", ""), c.opened);
        if (c.opened == 1) {
            float width = 0, height = 0;
            engine.GetPageSize(1, width, height);
            EXPECT_EQ(width, 300.0f);
            EXPECT_EQ(height, 200.0f);
        }
    }
}

// The root's kids become `width` references to a node that lists the next
// `width` times, `levels` levels in all over the first page: width^levels
// pages in a few objects. The root declares `declared`.
void ShareLevels(fz_context* ctx, pdf_document* doc, pdf_obj* root, pdf_obj* kids, int levels, int width,
                 long long declared)
{
    pdf_obj* below = pdf_keep_obj(ctx, pdf_array_get(ctx, kids, 0));
    long long count = width;
    for (int level = 1; level < levels; ++level) {
        pdf_obj* node = pdf_new_dict(ctx, doc, 3);
        pdf_dict_put(ctx, node, PDF_NAME(Type), PDF_NAME(Pages));
        pdf_dict_put_int(ctx, node, PDF_NAME(Count), count);
        pdf_obj* list = pdf_dict_put_array(ctx, node, PDF_NAME(Kids), width);
        for (int i = 0; i < width; ++i)
            pdf_array_push(ctx, list, below);
        pdf_drop_obj(ctx, below);
        below = pdf_add_object_drop(ctx, doc, node);
        count *= width;
    }
    while (pdf_array_len(ctx, kids) > 0)
        pdf_array_delete(ctx, kids, 0);
    for (int i = 0; i < width; ++i)
        pdf_array_push(ctx, kids, below);
    pdf_drop_obj(ctx, below);
    pdf_dict_put_int(ctx, root, PDF_NAME(Count), declared);
}

// What the root's /Count says and what the tree holds: a count that is no
// whole number, or past the most pages a conversion reaches, is not taken as
// the page count, and pages past it load. Kids shared level after level
// number billions of pages in a few objects, counted as fast as a few.
TEST(ConversionEngine, TheTreeSaysHowManyPagesThereAreWhereTheRootsCountCannot)
{
    constexpr long long kNoWhole = CConversionEngine::kNoWholeCount;
    struct Case {
        const char* name;
        TreeDamage damage;
        int pages;
        long long declared;
        long long held;
        // Whether the library's own lookup numbers the pages as the walk
        // does: a tree deeper than it follows is loaded through the walk's
        // entries, and its count is never taken on trust by a later open.
        bool lookupReaches = true;
    };
    const Case cases[] = {
        {"a fraction",
         [](fz_context* ctx, pdf_document*, pdf_obj* root, pdf_obj*) {
             pdf_dict_put_real(ctx, root, PDF_NAME(Count), 2.5);
         },
         5, kNoWhole, 5},
        {"a negative count",
         [](fz_context* ctx, pdf_document*, pdf_obj* root, pdf_obj*) {
             pdf_dict_put_int(ctx, root, PDF_NAME(Count), -3);
         },
         5, kNoWhole, 5},
        {"no count", [](fz_context* ctx, pdf_document*, pdf_obj* root, pdf_obj*) {
             pdf_dict_del(ctx, root, PDF_NAME(Count));
         },
         5, kNoWhole, 5},
        // A count far past what the root's kids number is as damaged: the
        // library reads a number too long for it wrapped.
        {"a count far past what the root's kids number",
         [](fz_context* ctx, pdf_document*, pdf_obj* root, pdf_obj*) {
             pdf_dict_put_int(ctx, root, PDF_NAME(Count), 99999999999LL);
         },
         5, kNoWhole, 5},
        {"ten kids over nine levels",
         [](fz_context* ctx, pdf_document* doc, pdf_obj* root, pdf_obj* kids) {
             ShareLevels(ctx, doc, root, kids, 9, 10, 1000000000LL);
         },
         1000000000, 1000000000LL, 1000000000LL, false},
        // The library reads a count past an int wrapped: the tree says it.
        {"eleven kids over nine levels",
         [](fz_context* ctx, pdf_document* doc, pdf_obj* root, pdf_obj* kids) {
             ShareLevels(ctx, doc, root, kids, 9, 11, 2357947691LL);
         },
         INT_MAX, kNoWhole, 2357947691LL},
    };
    pwtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / "count.pdf";
        SaveFivePagesDamaged(file, c.damage);
        EXPECT_EQ(GetPdfPageCount(Wide(file), "", "", nullptr), c.pages);
        CConversionEngine engine;
        ASSERT_EQ(engine.OpenDocument(Wide(file), "", ""), c.pages);
        EXPECT_EQ(engine.DeclaredPageCount(), c.declared);
        EXPECT_EQ(engine.HeldPageCount(), c.held);
        EXPECT_EQ(engine.SoundPageCount(), c.declared == c.held && c.lookupReaches ? c.pages : -1);
        // The last page the count reaches loads.
        float width = 0.0f;
        float height = 0.0f;
        engine.GetPageSize(c.pages, width, height);
        EXPECT_EQ(width, 400.0f);
    }
}

// The count of a page tree asks the cancel question as it goes, whether an
// engine opens the file or the import counts it: a cancel ends it at once.
TEST(ConversionEngine, ACancelEndsTheCountOfAPageTree)
{
    pwtest::TempDir dir;
    const std::filesystem::path file = dir / "tree.pdf";
    SaveFivePagesDamaged(file, [](fz_context* ctx, pdf_document* doc, pdf_obj* root, pdf_obj* kids) {
        ShareLevels(ctx, doc, root, kids, 9, 10, 1000000000LL);
    });
    int asked = 0;
    EngineSettings settings;
    settings.ocrCancelled = [&asked] {
        ++asked;
        return true;
    };
    CConversionEngine engine(settings);
    EXPECT_EQ(engine.OpenDocument(Wide(file), "", ""), OPEN_CANCELLED);
    EXPECT_GT(asked, 0);
    EXPECT_FALSE(engine.IsOpen() && engine.HeldPageCount() >= 0);
    int sound = 0;
    EXPECT_EQ(GetPdfPageCount(Wide(file), "", "", &sound, [] { return true; }), OPEN_CANCELLED);
    EXPECT_EQ(sound, -1);
    EXPECT_EQ(GetPdfPageCount(Wide(file), "", "", &sound, [] { return false; }), 1000000000);
}

}  // namespace

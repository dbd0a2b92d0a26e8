# Third-party libraries, all from Debian 12 packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
pkg_check_modules(TESSERACT REQUIRED IMPORTED_TARGET tesseract lept)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
pkg_check_modules(FONTS REQUIRED IMPORTED_TARGET fontconfig freetype2)
pkg_check_modules(HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
pkg_check_modules(OPENJP2 REQUIRED IMPORTED_TARGET libopenjp2)
find_package(JPEG REQUIRED)
find_package(ZLIB REQUIRED)
find_package(Threads REQUIRED)

# The programs' allocator (platform/allocator): page threads on every core
# would otherwise grow a heap each; its heap lies in huge pages. The sanitizer
# builds keep their own.
if(NOT PAGEWRIGHT_SANITIZE AND NOT PAGEWRIGHT_FUZZER)
  pkg_check_modules(TCMALLOC REQUIRED IMPORTED_TARGET libtcmalloc_minimal)
endif()
function(pw_use_program_allocator target)
  if(TARGET PkgConfig::TCMALLOC)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/allocator/ThreadCacheBound.cpp
                                     ${PROJECT_SOURCE_DIR}/platform/allocator/HugePageHeap.cpp
                                     ${PROJECT_SOURCE_DIR}/platform/allocator/StaticStorage.cpp)
    target_link_libraries(${target} PRIVATE PkgConfig::TCMALLOC)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

# The online update: HTTP downloads and the update description's XML.
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
find_package(pugixml REQUIRED)

# Debian's libmupdf-dev ships static archives only and a pkg-config file that
# lists neither the right version nor the third-party libraries: link by hand.
find_library(MUPDF_LIB NAMES libmupdf.a mupdf PATHS /usr/lib REQUIRED)
find_library(MUPDF_THIRD_LIB NAMES libmupdf-third.a mupdf-third PATHS /usr/lib REQUIRED)
find_library(MUJS_LIB NAMES libmujs.a mujs REQUIRED)

# The engine takes these calls the library makes to itself and to its
# decoder through its own code, by wrapping them at link time (CMakeLists.txt):
# what bounds the memory of a picture's decode rests on it. The linker
# redirects a call only where an object it links leaves the function
# undefined, so only a static archive whose objects call each function by
# that name can be wrapped: a shared library calls within itself, and every
# decode would pass unbounded with nothing to say so. Such a library is
# refused here.
set(PW_MUPDF_WRAPPED fz_load_jpx fz_open_jbig2d fz_decomp_image_from_stream opj_read_header
    pdf_load_font pdf_load_type3_glyphs pdf_load_function pdf_load_shading)
# A page's drawing work counts the content the interpreter runs by itself and
# the Type 3 glyphs the draw device draws at each size (DrawWorkRuns.cpp).
# A mesh shading's triangles are counted as the library makes them, and its
# data as the library decompresses it.
list(APPEND PW_MUPDF_WRAPPED pdf_process_contents pdf_process_glyph pdf_process_annot fz_run_display_list
     fz_prepare_t3_glyph pdf_open_contents_stream fz_process_shade fz_open_compressed_buffer)
# Colours through a tint transform are evaluated once a page and counted, and
# every evaluation of a function answers a cancel (TintColours.h).
list(APPEND PW_MUPDF_WRAPPED fz_convert_color pdf_eval_function)
# A page's function tables are charged to it and let go with it
# (FunctionTables.cpp): what the library keeps in its store.
list(APPEND PW_MUPDF_WRAPPED pdf_store_item)
# A page loaded from the entry the engine's walk of the page tree found lets
# go of the reference the library's lookup in a page map keeps
# (engine/devices/PageRenderer.cpp).
list(APPEND PW_MUPDF_WRAPPED pdf_load_object)
# Whether optional content is hidden is decided once a dictionary, and
# counted (engine/devices/OptionalContent.cpp).
list(APPEND PW_MUPDF_WRAPPED pdf_is_ocg_hidden)
# The codes of a Type 3 font that name one glyph procedure share its stream
# (engine/devices/Type3Procedures.h).
list(APPEND PW_MUPDF_WRAPPED pdf_load_stream)
function(pw_check_wrappable archive)
  if(NOT archive MATCHES "\\.a$")
    message(FATAL_ERROR "MuPDF was found as ${archive}, which is not a static archive: the engine's "
                        "link-time wraps of its calls (--wrap=fz_load_jpx and the others of PW_MUPDF_WRAPPED) "
                        "reach no call a shared library makes to itself. Install libmupdf-dev's libmupdf.a, "
                        "or point MUPDF_LIB at a static build.")
  endif()
  file(TIMESTAMP "${archive}" stamp "%s" UTC)
  if(PW_MUPDF_WRAPPABLE STREQUAL "${archive}@${stamp}")
    return()
  endif()
  execute_process(COMMAND ${CMAKE_NM} --undefined-only -A "${archive}"
                  OUTPUT_VARIABLE undefined ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Cannot list the undefined symbols of ${archive} with ${CMAKE_NM}: the engine's link-time "
                        "wraps of its calls cannot be checked.")
  endif()
  foreach(symbol IN LISTS PW_MUPDF_WRAPPED)
    if(NOT undefined MATCHES " U ${symbol}\n")
      message(FATAL_ERROR "No object of ${archive} calls ${symbol} as an undefined symbol: the link-time wrap "
                          "--wrap=${symbol} would not reach the library's own calls, and what the engine bounds "
                          "through it would pass unbounded. This library cannot be used.")
    endif()
  endforeach()
  set(PW_MUPDF_WRAPPABLE "${archive}@${stamp}" CACHE INTERNAL "The MuPDF archive whose calls the engine wraps, checked")
endfunction()
pw_check_wrappable("${MUPDF_LIB}")
add_library(mupdf INTERFACE)
# Plain -l flags after the archives: CMake would otherwise fold them into an
# earlier mention of the same library, before the archives that need them.
target_link_libraries(mupdf INTERFACE
  ${MUPDF_LIB} ${MUPDF_THIRD_LIB} ${MUJS_LIB}
  -lgumbo -lopenjp2 -ljbig2dec -ljpeg -lharfbuzz -lfreetype -lz -lm Threads::Threads)

find_package(GTest REQUIRED)

# The windows (qt6-base-dev).
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

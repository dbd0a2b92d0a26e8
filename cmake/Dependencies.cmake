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
add_library(mupdf INTERFACE)
# Plain -l flags after the archives: CMake would otherwise fold them into an
# earlier mention of the same library, before the archives that need them.
target_link_libraries(mupdf INTERFACE
  ${MUPDF_LIB} ${MUPDF_THIRD_LIB} ${MUJS_LIB}
  -lgumbo -lopenjp2 -ljbig2dec -ljpeg -lharfbuzz -lfreetype -lz -lm Threads::Threads)

find_package(GTest REQUIRED)

# The windows (qt6-base-dev).
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

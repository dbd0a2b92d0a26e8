// Owning handles over the image library's pictures and box arrays, so that
// every way out of a function frees what it made. Handles of one thread's
// objects; moving one hands the object on.
#pragma once

#include <allheaders.h>

#include <memory>

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixHandle = std::unique_ptr<Pix, PixDeleter>;

struct BoxaDeleter {
    void operator()(Boxa* boxa) const { boxaDestroy(&boxa); }
};
using BoxaHandle = std::unique_ptr<Boxa, BoxaDeleter>;

#include "engine/devices/Fitz.h"

#include <gtest/gtest.h>

// The static PDF library and its third-party archives link and start.
TEST(FitzLink, ContextCreatesAndDrops)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx, nullptr);
    fz_drop_context(ctx);
}

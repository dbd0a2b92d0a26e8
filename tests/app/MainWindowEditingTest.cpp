// The window's edits on the offscreen platform: the invalid range's box and a
// close while the range is invalid.
#include "tests/app/EditingTestSupport.h"

namespace {

TEST_F(MainWindowEditing, TheRangeBoxLeadsBackToTheWindow)
{
    TheRangeBoxLeadsBackToTheWindow();
}

TEST_F(MainWindowEditing, ACloseWhileTheRangeIsInvalidEndsTheProgram)
{
    ACloseWhileTheRangeIsInvalidEndsTheProgram();
}

}  // namespace

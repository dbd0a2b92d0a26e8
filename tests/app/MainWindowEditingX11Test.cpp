// The window's edits on an X display without a window manager, where nothing
// but the program gives a window the keyboard back after a box has closed.
#include "tests/app/EditingTestSupport.h"

namespace {

TEST_F(MainWindowEditing, TheRangeBoxLeadsBackToTheWindowWithoutAWindowManager)
{
    TheRangeBoxLeadsBackToTheWindow();
}

TEST_F(MainWindowEditing, ACloseWhileTheRangeIsInvalidEndsTheProgramWithoutAWindowManager)
{
    ACloseWhileTheRangeIsInvalidEndsTheProgram();
}

}  // namespace

// The process's heap as the system sees it. Any thread may call.
#pragma once

// Hands the heap's free pages back to the system, in every thread's arena:
// after a batch, memory its page threads freed otherwise stays counted to
// the process until the same threads' arenas need it again.
void ReturnFreeHeapToSystem();

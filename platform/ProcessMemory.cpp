#include "platform/ProcessMemory.h"

#include <malloc.h>

void ReturnFreeHeapToSystem()
{
    malloc_trim(0);
}

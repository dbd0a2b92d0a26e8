// Allocation of our own library devices. A device type starts with the
// library's fz_device and adds its own pointers; the library zeroes the
// whole block and owns it (fz_drop_device frees it after the drop hook).
#pragma once

#include "engine/devices/Fitz.h"

#include <type_traits>

// A zeroed device of type `Device`; null when the library cannot allocate it.
template <typename Device>
Device* AllocateDerivedDevice(fz_context* ctx)
{
    static_assert(std::is_trivially_destructible_v<Device>, "the library frees the block without a destructor");
    Device* dev = nullptr;
    fz_var(dev);
    fz_try(ctx)
    {
        dev = fz_new_derived_device(ctx, Device);
    }
    fz_catch(ctx)
    {
        dev = nullptr;
    }
    return dev;
}

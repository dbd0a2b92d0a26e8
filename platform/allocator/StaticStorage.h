// The zero-filled static storage of a loaded program or library.
#pragma once

// Makes the zero-filled static storage (.bss) of the program or library whose
// image holds `inside` resident in one request to the system, instead of one
// fault per page at first touch. Does nothing when no loaded image holds the
// address or the kernel cannot do it. Allocates nothing.
void MakeStaticStorageResident(const void* inside);

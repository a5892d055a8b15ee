#pragma once
// Marks a plug-in's published interface. Everything else is hidden, and the linker
// version script of the library lists what it may export.
#define LIB_EXPORT __attribute__((visibility("default")))

#pragma once
// Marks the classes that bankcfg publishes; everything else stays hidden.
#define TBX_IOSS_EXPORT __attribute__((visibility("default")))

#pragma once
// Marks what clockplace publishes; everything else is hidden (see clockplace.map).
#define HELIX_EXPORT __attribute__((visibility("default")))

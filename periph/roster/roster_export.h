#pragma once
// Marks what modroster publishes; everything else is hidden (see modroster.map).
#define ROSTER_EXPORT __attribute__((visibility("default")))

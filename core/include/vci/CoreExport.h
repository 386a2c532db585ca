#pragma once

// Marks the declarations the core library exports; everything else stays inside it.
// The library's own build defines VCICORE_BUILDING.
#if defined(_WIN32)
#if defined(VCICORE_BUILDING)
#define VCICORE_EXPORT __declspec(dllexport)
#else
#define VCICORE_EXPORT __declspec(dllimport)
#endif
#else
#define VCICORE_EXPORT __attribute__((visibility("default")))
#endif

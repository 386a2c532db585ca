#pragma once

// Marks the declarations the proxy discovery library exports; everything else stays inside it.
// The library's own build defines PROXYSCOUT_BUILDING.
#if defined(_WIN32)
#if defined(PROXYSCOUT_BUILDING)
#define PROXYSCOUT_EXPORT __declspec(dllexport)
#else
#define PROXYSCOUT_EXPORT __declspec(dllimport)
#endif
#else
#define PROXYSCOUT_EXPORT __attribute__((visibility("default")))
#endif

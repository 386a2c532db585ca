#pragma once

// Marks the declarations the release download library exports; everything else stays inside it.
// The library's own build defines VCISHARED_BUILDING.
#if defined(_WIN32)
#if defined(VCISHARED_BUILDING)
#define VCISHARED_EXPORT __declspec(dllexport)
#else
#define VCISHARED_EXPORT __declspec(dllimport)
#endif
#else
#define VCISHARED_EXPORT __attribute__((visibility("default")))
#endif

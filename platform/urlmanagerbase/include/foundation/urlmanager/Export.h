#pragma once

// Marks the declarations the base URL manager library exports; everything else stays inside it.
// The library's own build defines QFFLURLMANAGER_BUILDING.
#if defined(_WIN32)
#if defined(QFFLURLMANAGER_BUILDING)
#define QFFLURLMANAGER_EXPORT __declspec(dllexport)
#else
#define QFFLURLMANAGER_EXPORT __declspec(dllimport)
#endif
#else
#define QFFLURLMANAGER_EXPORT __attribute__((visibility("default")))
#endif

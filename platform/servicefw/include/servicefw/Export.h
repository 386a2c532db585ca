#pragma once

// Marks the declarations the service framework library exports; everything else stays inside it.
// The library's own build defines SERVICEFW_BUILDING.
#if defined(_WIN32)
#if defined(SERVICEFW_BUILDING)
#define SERVICEFW_EXPORT __declspec(dllexport)
#else
#define SERVICEFW_EXPORT __declspec(dllimport)
#endif
#else
#define SERVICEFW_EXPORT __attribute__((visibility("default")))
#endif

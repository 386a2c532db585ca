#pragma once

// Marks the declarations the task library exports; everything else stays inside it.
// The library's own build defines VCITASK_BUILDING.
#if defined(_WIN32)
#if defined(VCITASK_BUILDING)
#define VCITASK_EXPORT __declspec(dllexport)
#else
#define VCITASK_EXPORT __declspec(dllimport)
#endif
#else
#define VCITASK_EXPORT __attribute__((visibility("default")))
#endif

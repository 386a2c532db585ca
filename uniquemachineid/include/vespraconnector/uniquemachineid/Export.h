#pragma once

// Marks the declarations the machine identifier library exports; everything else stays inside it.
// The library's own build defines QFVESPRACONNECTORUNIQUEMACHINEID_BUILDING.
#if defined(_WIN32)
#if defined(QFVESPRACONNECTORUNIQUEMACHINEID_BUILDING)
#define QFVESPRACONNECTORUNIQUEMACHINEID_EXPORT __declspec(dllexport)
#else
#define QFVESPRACONNECTORUNIQUEMACHINEID_EXPORT __declspec(dllimport)
#endif
#else
#define QFVESPRACONNECTORUNIQUEMACHINEID_EXPORT __attribute__((visibility("default")))
#endif

#pragma once

// Marks the declarations the installer hooks interface library exports; everything else stays inside it.
// The library's own build defines QFVESPRACONNECTORINSTALLERHOOKS_BUILDING.
#if defined(_WIN32)
#if defined(QFVESPRACONNECTORINSTALLERHOOKS_BUILDING)
#define QFVESPRACONNECTORINSTALLERHOOKS_EXPORT __declspec(dllexport)
#else
#define QFVESPRACONNECTORINSTALLERHOOKS_EXPORT __declspec(dllimport)
#endif
#else
#define QFVESPRACONNECTORINSTALLERHOOKS_EXPORT __attribute__((visibility("default")))
#endif

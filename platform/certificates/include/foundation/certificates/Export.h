#pragma once

// Marks the declarations the trust store library exports; everything else stays inside it.
// The library's own build defines QFFLCERTIFICATES_BUILDING.
#if defined(_WIN32)
#if defined(QFFLCERTIFICATES_BUILDING)
#define QFFLCERTIFICATES_EXPORT __declspec(dllexport)
#else
#define QFFLCERTIFICATES_EXPORT __declspec(dllimport)
#endif
#else
#define QFFLCERTIFICATES_EXPORT __attribute__((visibility("default")))
#endif

#pragma once

// Marks the declarations the connector URL manager library exports; everything else stays inside it.
// The library's own build defines QFVESPRACONNECTORURLMANAGER_BUILDING.
#if defined(_WIN32)
#if defined(QFVESPRACONNECTORURLMANAGER_BUILDING)
#define QFVESPRACONNECTORURLMANAGER_EXPORT __declspec(dllexport)
#else
#define QFVESPRACONNECTORURLMANAGER_EXPORT __declspec(dllimport)
#endif
#else
#define QFVESPRACONNECTORURLMANAGER_EXPORT __attribute__((visibility("default")))
#endif

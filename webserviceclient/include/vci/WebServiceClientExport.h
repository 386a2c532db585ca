#pragma once

// Marks the declarations the web service client library exports; everything else stays inside it.
// The library's own build defines VCIWEBSERVICECLIENT_BUILDING.
#if defined(_WIN32)
#if defined(VCIWEBSERVICECLIENT_BUILDING)
#define VCIWEBSERVICECLIENT_EXPORT __declspec(dllexport)
#else
#define VCIWEBSERVICECLIENT_EXPORT __declspec(dllimport)
#endif
#else
#define VCIWEBSERVICECLIENT_EXPORT __attribute__((visibility("default")))
#endif

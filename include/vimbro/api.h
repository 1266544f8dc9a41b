// VIMBRO_API marks the library's public functions and classes. A shared build hides every other
// symbol; a static build needs no marks on Windows.
#pragma once

#if defined(_WIN32) && defined(VIMBRO_SHARED)
#ifdef VIMBRO_BUILDING
#define VIMBRO_API __declspec(dllexport)
#else
#define VIMBRO_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define VIMBRO_API __attribute__((visibility("default")))
#else
#define VIMBRO_API
#endif

// Loading a shared library by name at run time, and looking up its entry
// points.  One file per platform implements it (dynlib-posix.cc,
// dynlib-win32.cc).
#ifndef PLATFORM_DYNLIB_H_
#define PLATFORM_DYNLIB_H_

#include <stddef.h>

namespace platform {

typedef void* LibraryHandle;

// Opens the library with the base name `name` ("vrdcom" is libvrdcom.so on
// Linux, vrdcom.dll on Windows): first through the system's normal search
// for libraries, then from the folder of the running executable.  Returns
// null on failure, with the loader's reason in `error` (bounded to
// `error_size` bytes, always terminated).
LibraryHandle openlibrary(const char* name, char* error, size_t error_size);

// The address of the entry point `symbol`, or null.
void* findentrypoint(LibraryHandle library, const char* symbol);

void closelibrary(LibraryHandle library);

}  // namespace platform

#endif  // PLATFORM_DYNLIB_H_

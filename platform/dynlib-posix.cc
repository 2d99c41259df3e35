// POSIX implementation of run-time library loading (dlopen).
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace platform {

// The folder of the running executable, with its trailing slash, or an
// empty text when it cannot be found.
static void executablefolder(char* folder, size_t size) {
  folder[0] = '\0';
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0)
    return;
  path[n] = '\0';
  char* slash = strrchr(path, '/');
  if (slash == nullptr)
    return;
  slash[1] = '\0';
  snprintf(folder, size, "%s", path);
}

LibraryHandle openlibrary(const char* name, char* error, size_t error_size) {
  char filename[256];
  snprintf(filename, sizeof filename, "lib%s.so", name);
  void* handle = dlopen(filename, RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr)
    return handle;
  char first_error[512];
  const char* reason = dlerror();
  snprintf(first_error, sizeof first_error, "%s", reason ? reason : "not found");

  char folder[PATH_MAX];
  executablefolder(folder, sizeof folder);
  if (folder[0] != '\0') {
    char path[PATH_MAX + 256];
    snprintf(path, sizeof path, "%s%s", folder, filename);
    handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle != nullptr)
      return handle;
    // A library that exists beside the executable but fails to load says
    // more than "not found" in the system's search.
    if (access(path, F_OK) == 0) {
      reason = dlerror();
      snprintf(first_error, sizeof first_error, "%.500s", reason ? reason : path);
    }
  }
  if (error_size > 0)
    snprintf(error, error_size, "%s", first_error);
  return nullptr;
}

void* findentrypoint(LibraryHandle library, const char* symbol) {
  return dlsym(library, symbol);
}

void closelibrary(LibraryHandle library) {
  if (library != nullptr)
    dlclose(library);
}

}  // namespace platform

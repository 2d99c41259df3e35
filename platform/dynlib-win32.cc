// Win32 implementation of run-time library loading (LoadLibraryA).
//
// LoadLibraryA("vrdcom") looks for vrdcom.dll in the executable's folder
// first, then in the system's folders, the current folder and PATH.
#include "platform/dynlib.h"
#include "platform/errortext-win32.h"

#include <stdio.h>
#include <windows.h>

namespace platform {

namespace {

// The bitness of this program, for the advice on a DLL of the other one.
const int kOwnBits = sizeof(void*) * 8;
const int kOtherBits = kOwnBits == 64 ? 32 : 64;

void describe(DWORD error, const char* name, char* text, size_t size) {
  if (error == ERROR_BAD_EXE_FORMAT) {
    snprintf(text, size,
             "%s.dll is not a %d-bit DLL (error 193), most likely a %d-bit one. "
             "This nngs-bridge.exe is %d-bit: use the %d-bit nngs-bridge.exe with a %d-bit %s.dll",
             name, kOwnBits, kOtherBits, kOwnBits, kOtherBits, kOtherBits, name);
    return;
  }
  char reason[256];
  errortext(error, reason, sizeof reason);
  if (error == ERROR_MOD_NOT_FOUND)
    snprintf(text, size, "%s.dll was not found beside nngs-bridge.exe nor on the PATH (error %lu)",
             name, static_cast<unsigned long>(error));
  else if (reason[0] != '\0')
    snprintf(text, size, "%s.dll: %s (error %lu)", name, reason,
             static_cast<unsigned long>(error));
  else
    snprintf(text, size, "%s.dll: error %lu", name, static_cast<unsigned long>(error));
}

}  // namespace

LibraryHandle openlibrary(const char* name, char* error, size_t error_size) {
  // No message box when the DLL or one it needs is missing: the reason
  // goes to the console.
  UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryA(name);
  DWORD failure = module == nullptr ? GetLastError() : 0;
  SetErrorMode(previous);
  if (module != nullptr)
    return reinterpret_cast<LibraryHandle>(module);
  if (error_size > 0)
    describe(failure, name, error, error_size);
  return nullptr;
}

void* findentrypoint(LibraryHandle library, const char* symbol) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
}

void closelibrary(LibraryHandle library) {
  if (library != nullptr)
    FreeLibrary(static_cast<HMODULE>(library));
}

}  // namespace platform

// The five entry points of the link library, as the bridge calls them
// (it looks them up by name at run time; the library's own tests link
// against them).  They have C linkage and the C calling convention
// (__cdecl), so that their exported names are the plain ones in 32-bit
// and 64-bit DLLs alike.  x is the column 1..19, y is 20 minus the row, (0, 0) a
// pass; a non-zero result is success.
#ifndef VRDCOM_VRDCOM_H_
#define VRDCOM_VRDCOM_H_

#include <stdint.h>

// The build defines VRDCOM_EXPORT for the library itself and for every
// other library with these entry points (the tests' stand-in): the
// system's mark for an exported function, __declspec(dllexport) on
// Windows and default visibility elsewhere.  A program that only calls
// the entry points needs no mark.
#ifndef VRDCOM_EXPORT
#define VRDCOM_EXPORT
#endif

extern "C" {
VRDCOM_EXPORT int32_t initcom(int32_t comport);
VRDCOM_EXPORT int32_t closecom(void);
VRDCOM_EXPORT int32_t sendxy(int32_t x, int32_t y);
VRDCOM_EXPORT int32_t receivexy(int32_t* x, int32_t* y);
VRDCOM_EXPORT int32_t newgame(int32_t colorcode);
}

#endif  // VRDCOM_VRDCOM_H_

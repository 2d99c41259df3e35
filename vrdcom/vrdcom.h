// The entry points of the link library, as the bridge calls them (it
// looks them up by name at run time; the library's own tests link against
// them).  They have C linkage and the C calling convention (__cdecl), so
// that their exported names are the plain ones in 32-bit and 64-bit DLLs
// alike.  x is the column 1..19, y is 20 minus the row, (0, 0) a pass; a
// non-zero result is success.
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
// The five every link library has.
VRDCOM_EXPORT int32_t initcom(int32_t comport);
VRDCOM_EXPORT int32_t closecom(void);
VRDCOM_EXPORT int32_t sendxy(int32_t x, int32_t y);
VRDCOM_EXPORT int32_t receivexy(int32_t* x, int32_t* y);
VRDCOM_EXPORT int32_t newgame(int32_t colorcode);

// Our own extension, for a caller that waits for the line itself and
// wants to know whether it is still there.  Without waiting, it handles
// what the line has brought and sends what is due (a resend, a
// keep-alive).  Then it stores what to wait on for bytes or a hang-up in
// *line (a descriptor; a HANDLE on Windows; -1: nothing) and the
// milliseconds until it must be called again in *waitms (-1: only once
// the line is ready).  Either pointer may be null.
//
// Results: 0 the line is gone (hung up, an I/O error, the device removed)
// or not open; the reason has been printed on standard error.  1 the line
// is there, no move of the program waits.  2 a move of the program waits:
// receivexy hands it out at once, without waiting (even when the line has
// gone since the move came).
const int32_t kCheckcomGone = 0;
const int32_t kCheckcomAlive = 1;
const int32_t kCheckcomMoveWaiting = 2;
VRDCOM_EXPORT int32_t checkcom(int64_t* line, int32_t* waitms);
}

#endif  // VRDCOM_VRDCOM_H_

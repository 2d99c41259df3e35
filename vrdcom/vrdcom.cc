// Placeholder entry points until the Go Modem Protocol is in place: every
// operation reports failure.
#include <stdint.h>

#define VRDCOM_EXPORT extern "C" __attribute__((visibility("default")))

VRDCOM_EXPORT int32_t initcom(int32_t) { return 0; }
VRDCOM_EXPORT int32_t closecom(void) { return 0; }
VRDCOM_EXPORT int32_t sendxy(int32_t, int32_t) { return 0; }
VRDCOM_EXPORT int32_t receivexy(int32_t*, int32_t*) { return 0; }
VRDCOM_EXPORT int32_t newgame(int32_t) { return 0; }

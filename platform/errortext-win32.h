// The system's words for a Windows error number, for the Win32 files of
// the platform layer.
#ifndef PLATFORM_ERRORTEXT_WIN32_H_
#define PLATFORM_ERRORTEXT_WIN32_H_

#include <stddef.h>

namespace platform {

// FormatMessage's text for `error`, on one line without its end and its
// full stop; empty when the system has none.
void errortext(unsigned long error, char* text, size_t size);

}  // namespace platform

#endif  // PLATFORM_ERRORTEXT_WIN32_H_

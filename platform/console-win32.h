// What the Win32 wait (wait-win32.cc) needs of the console: whether a key
// is waiting.  Only for platform/.
#ifndef PLATFORM_CONSOLE_WIN32_H_
#define PLATFORM_CONSOLE_WIN32_H_

namespace platform {

// A key is waiting at the console keyboard: readkey(0) takes it.
bool keywaiting();

}  // namespace platform

#endif  // PLATFORM_CONSOLE_WIN32_H_

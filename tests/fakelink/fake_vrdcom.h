// What the test double of vrdcom does differently per system
// (fake_vrdcom-posix.cc, fake_vrdcom-win32.cc).
#ifndef TESTS_FAKELINK_FAKE_VRDCOM_H_
#define TESTS_FAKELINK_FAKE_VRDCOM_H_

#include <stddef.h>

#include <functional>

namespace fakelink {

// Opens the named pipe of moves for reading without ever seeing its end;
// -1 when it cannot (always on Windows).
int openmovepipe(const char* path);

// Reads what the pipe holds into `buffer`, waiting at most `wait_ms` for
// it; the byte count, 0 when nothing came.
size_t readmovepipe(int pipe, char* buffer, size_t size, int wait_ms);

// The echo and line-mode flags of standard input, when it is a terminal.
bool terminalmodes(long* echo, long* icanon);

// Runs `announce`, then waits until a stop signal (a console control
// event on Windows) arrives.  One sent as soon as `announce` has run
// still ends the wait.
void waitforstop(const std::function<void()>& announce);

}  // namespace fakelink

#endif  // TESTS_FAKELINK_FAKE_VRDCOM_H_

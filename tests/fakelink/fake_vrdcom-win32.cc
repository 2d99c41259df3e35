/*
 * Windows side of the test double: the move pipe and terminal modes report nothing, and
 * waitforstop waits on a manual-reset event that a console control handler sets.
 */
#include "tests/fakelink/fake_vrdcom.h"

#include <windows.h>

namespace fakelink {

namespace {

HANDLE stopevent = nullptr;

BOOL WINAPI onstop(DWORD) {
  SetEvent(stopevent);
  return FALSE;  // the bridge's own handler acts on it too
}

}  // namespace

int openmovepipe(const char*) { return -1; }

size_t readmovepipe(int, char*, size_t, int) { return 0; }

bool terminalmodes(long*, long*) { return false; }

void waitforstop(const std::function<void()>& announce) {
  if (stopevent == nullptr)
    stopevent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Cleared so that a stop from an earlier wait does not end this one at once.
  ResetEvent(stopevent);
  SetConsoleCtrlHandler(onstop, TRUE);
  announce();
  WaitForSingleObject(stopevent, INFINITE);
  SetConsoleCtrlHandler(onstop, FALSE);
}

}  // namespace fakelink

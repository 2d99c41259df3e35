// Drives the link library from standard input, one call a line, for the
// tests that run vrdcom.dll under Wine against a program on a COM port:
//   initcom N | newgame C | sendxy X Y | closecom
//   receivexy MS   polls receivexy for at most MS milliseconds
// Each call answers one line on standard output, "sendxy 4 16 = 1" or
// "receivexy = 16 4" ("receivexy = none" when no move came).  It loads the
// library as the bridge does (vrdcom, beside the executable first).
#include <stdint.h>
#include <stdio.h>

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>

#include "link/linklibrary.h"

namespace {

long long nowms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main() {
  LinkLibrary link;
  char reason[512];
  if (loadlinklibrary(&link, reason, sizeof reason) != kLinkLoaded) {
    fprintf(stderr, "vrdcom: %s\n", reason);
    return 1;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string call;
    words >> call;
    int a = 0, b = 0;
    words >> a >> b;
    if (call == "initcom") {
      printf("initcom %d = %d\n", a, link.initcom(a));
    } else if (call == "newgame") {
      printf("newgame %d = %d\n", a, link.newgame(a));
    } else if (call == "sendxy") {
      printf("sendxy %d %d = %d\n", a, b, link.sendxy(a, b));
    } else if (call == "receivexy") {
      int32_t x = 0, y = 0;
      bool got = false;
      for (long long end = nowms() + a; !got && nowms() < end;)
        got = link.receivexy(&x, &y) != 0;
      if (got)
        printf("receivexy = %d %d\n", x, y);
      else
        printf("receivexy = none\n");
    } else if (call == "closecom") {
      printf("closecom = %d\n", link.closecom());
    } else if (!call.empty()) {
      printf("unknown call %s\n", call.c_str());
    }
    fflush(stdout);
  }
  releaselinklibrary(&link);
  return 0;
}

#include "server/connection.h"

#include <stdio.h>
#include <string.h>

#include "platform/console.h"

void sendtext(Socket sock, const char* text) {
  platform::sendbytes(sock, text, static_cast<int>(strlen(text)));
}

void sendline(Socket sock, const char* text) {
  char line[256];
  snprintf(line, sizeof line, "%s\n", text);
  sendtext(sock, line);
}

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

// Placeholders until the connection is complete.
bool startsockets() { return platform::startsocketlibrary(); }
int connectserver(const char*, int32_t, Socket*, int) { return -4; }
int receivetext(Socket sock, char* buffer) {
  memset(buffer, 0, kReceiveBufferSize);
  return platform::receivebytes(sock, buffer, kReceiveBufferSize - 1);
}
bool receivefailed() { return !platform::lasterrorwouldblock(); }
void setnonblocking(Socket sock) { platform::setnonblockingmode(sock, true); }
void closeserver(Socket sock) { platform::closesocket(sock); }

// What the serial port does the same on every system.
#include "vrdcom/serialport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Looks at VRDCOM_COM<n> first. A set, non-empty value is copied only if it fits with its
// terminator, so 100 characters into 64 bytes fails. Otherwise the system's own name is built.
bool comdevice(int comport, char* path, size_t size) {
  if (comport < 1 || size == 0)
    return false;
  char name[32];
  snprintf(name, sizeof name, "VRDCOM_COM%d", comport);
  const char* device = getenv(name);
  if (device != nullptr && device[0] != '\0') {
    if (strlen(device) >= size)
      return false;
    snprintf(path, size, "%s", device);
    return true;
  }
  return systemcomdevice(comport, path, size);
}

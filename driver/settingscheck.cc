#include "driver/settingscheck.h"

#include <stdint.h>
#include <string.h>

#include <stdio.h>

#include "driver/exitcodes.h"
#include "platform/console.h"
#include "platform/env.h"

const char* numberproblem(const char* text, long lowest, long highest) {
  static const char kNoNumber[] = "is no whole number";
  if (text[0] == '\0' || strspn(text, "0123456789") != strlen(text))
    return kNoNumber;
  if (strlen(text) > 9)
    return "is too large";
  long value = 0;
  for (const char* p = text; *p != '\0'; ++p)
    value = value * 10 + (*p - '0');
  if (value < lowest)
    return "is too small";
  if (value > highest)
    return "is too large";
  return nullptr;
}

const char* portproblem(const char* text) {
  return numberproblem(text, 1, 65535) == nullptr ? nullptr
                                                  : "is no port number (1 to 65535)";
}

int checkanswers(const Settings& settings, int comport) {
  const struct {
    const char* name;
    const char* text;
    const char* problem;
    bool asked;  // is part of this run's settings
  } values[] = {
      {"port", settings.port.text, portproblem(settings.port.text), true},
      {"time", settings.time.text, numberproblem(settings.time.text, 0, 9999999),
       strcmp(settings.style.text, "1") == 0},
      {"byo-yomi", settings.byoyomi.text, numberproblem(settings.byoyomi.text, 0, 9999999),
       strcmp(settings.style.text, "1") == 0},
  };
  for (const auto& v : values) {
    if (v.asked && v.problem != nullptr) {
      platform::printnotice("The %s \"%s\" %s; the bridge stops before it touches the program.",
                            v.name, v.text, v.problem);
      return kExitBadSetting;
    }
  }
  if (comport < 1 || comport > kHighestComPort) {
    platform::printnotice(
        "The COM port number %d is no COM port (1 to %ld); the bridge stops before it touches "
        "the program.",
        comport, kHighestComPort);
    return kExitBadSetting;
  }
  return kExitNormal;
}

LinkLoadResult loadlink(LinkLibrary* link) {
  char reason[512];
  LinkLoadResult result = loadlinklibrary(link, reason, sizeof reason);
  if (result == kLinkNotLoadable) {
    platform::printline("not able to use DLL.");
    platform::printnotice("vrdcom: %s", reason);
  }
  return result;
}

void reportnamenotfound(const char* name, const char* reason) {
  // A name too long for the message buffer is cut, and "..." shows it.
  char message[256];
  int length = snprintf(message, sizeof message, "can't find %s", name);
  if (length >= static_cast<int>(sizeof message))
    memcpy(message + sizeof message - 4, "...", 4);
  platform::printerrorreason(message, reason);
  platform::printnotice("(Check the server name for a typo, and that this machine is online.)");
}

int checklinklibrary(LinkLibrary* link) {
  switch (loadlink(link)) {
    case kLinkLoaded:
      return kExitNormal;
    case kLinkNotLoadable:
      platform::printnotice(
          "(Put libvrdcom.so beside nngs-bridge, or name its folder in LD_LIBRARY_PATH.)");
      return kExitLinkFailure;
    case kLinkEntryMissing:
      platform::printnotice(
          "The link library lacks one of its entry points (initcom, closecom, sendxy, "
          "receivexy, newgame); is it the right library?");
      return kExitLinkFailure;
  }
  return kExitLinkFailure;
}

int checkservername(const char* name) {
  uint32_t address;
  char reason[256];
  if (platform::defaultenv()->resolvehost(name, &address, reason, sizeof reason))
    return kExitNormal;
  reportnamenotfound(name, reason);
  return kExitNameNotFound;
}

/*
 * Runs the checks that a run with settings given ahead makes before it touches the COM-port
 * program. checkanswers, checklinklibrary and checkservername each print their own notice and give
 * an exit code. checkanswers tests answers against their table entries, checklinklibrary maps
 * loadlink's result to a code, and checkservername only tries to resolve the name.
 */
#include "driver/settingscheck.h"

#include <stdint.h>
#include <string.h>

#include <initializer_list>

#include <stdio.h>

#include "driver/exitcodes.h"
#include "platform/console.h"
#include "platform/env.h"

int checkanswers(Settings& settings, int comport) {
  // The dialog's answers of this run: the time and byo-yomi only when the
  // bridge sends the request.
  bool requesting = strcmp(settings.style.text, "1") == 0;
  for (const char* name : {"port", "time", "byoyomi"}) {
    const SettingSpec& spec = *settingspec(name);
    // Time and byo-yomi are the only number kinds in the list, so with any style but "1" only the
    // port is checked. A bad time under style "2" passes.
    if (!requesting && spec.kind == kKindNumber)
      continue;
    const char* text = spec.answer(settings).text;
    if (const char* problem = settingproblem(spec, text)) {
      platform::printnotice("The %s \"%s\" %s; the bridge stops before it touches the program.",
                            spec.label, text, problem);
      return kExitBadSetting;
    }
  }
  // The COM port comes as a separate number, so it is held to 1 to kHighestComPort here and not
  // through its table entry.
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
  // Only an unloadable library is told here, and a missing entry point is left to the caller.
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
  // snprintf gives the length the whole text needed. When that fills the buffer, the last four
  // bytes become "..." and the terminator, so a cut name ends in "...".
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
  // This is reached only by a result that none of the cases names.
  return kExitLinkFailure;
}

int checkservername(const char* name) {
  uint32_t address;
  char reason[256];
  // Only whether the name resolves matters, and the address is not kept.
  if (platform::defaultenv()->resolvehost(name, &address, reason, sizeof reason))
    return kExitNormal;
  reportnamenotfound(name, reason);
  return kExitNameNotFound;
}

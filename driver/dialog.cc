/*
 * Asks on the console for the server, port, account and COM port, and writes each prompt and
 * answer to a GameRecord; recordsettings writes the settings already given, with their source. A
 * setting already given skips its prompt, and a read that does not yield a full line stops the
 * asking and is returned to the caller.
 */
#include "driver/dialog.h"

#include <stdio.h>

#include "platform/text.h"

// The answer goes into the record only for a full line, so any other read leaves the prompt there
// without an answer.
platform::ConsoleRead ask(GameRecord* record, const char* prompt, char* buffer, size_t size) {
  platform::printplain("%s", prompt);
  record->prompt(prompt);
  platform::ConsoleRead read = platform::readconsoleline(buffer, size);
  if (read == platform::kConsoleLine)
    record->answer(buffer);
  return read;
}

void recordsettings(Settings& settings, GameRecord* record) {
  // With a config file, a value cannot be traced to the command line or the file, so both are
  // named as its source.
  const char* source = settings.configfile[0] != '\0' ? "command line or config file"
                                                      : "command line";
  if (settings.configfile[0] != '\0')
    record->setting("config", settings.configfile, "command line");
  for (size_t i = 0; i < kSettingSpecCount; ++i) {
    AnswerRef answer = kSettingSpecs[i].answer(settings);
    if (*answer.given)
      record->setting(kSettingSpecs[i].name, answer.text, source);
  }
  // The password's text is never written; only the fact that it was given, with its own source.
  if (settings.password.given)
    record->setting("password", "(not recorded)", settings.passwordsource);
  if (settings.ready)
    record->setting("ready", "true", source);
}

platform::ConsoleRead askserver(Settings* settings, GameRecord* record) {
  bool askname = !settings->server.given;
  // Asked with the name only: a person who gave the name ahead takes the
  // default port by not giving one.
  bool askport = !settings->port.given && askname;
  bool askaccount = !settings->account.given;
  if (askname || askport || askaccount)
    platform::printplain("****** NNGS Server Configuration ******\n");
  platform::ConsoleRead read = platform::kConsoleLine;
  if (askname) {
    read = ask(record, "Please input NNGS Server Name ---", settings->server.text,
               sizeof settings->server.text);
    if (read != platform::kConsoleLine)
      return read;
  }
  if (askport) {
    read = ask(record, "Please input NNGS Port Number(Default:9696) ---", settings->port.text,
               sizeof settings->port.text);
    if (read != platform::kConsoleLine)
      return read;
  }
  // An empty port, whether from pressing Enter or never asked because the name was given, takes
  // the spec's fallback.
  if (!settings->port.given && settings->port.text[0] == '\0')
    platform::copytext(settings->port.text, sizeof settings->port.text,
                       settingspec("port")->fallback);
  if (askaccount) {
    read = ask(record, "Please input your account of NNGS.\n", settings->account.text,
               sizeof settings->account.text);
  }
  return read;
}

platform::ConsoleRead askcomport(const Settings& settings, GameRecord* record, int* comport) {
  // A given COM port is parsed from its text, with nothing recorded.
  if (settings.comport.given) {
    *comport = platform::numberfromtext(settings.comport.text);
    return platform::kConsoleLine;
  }
  platform::printline("****** COM PORT Configuration ******");
  const char prompt[] = "Please input the number of COM PORT: ";
  platform::printplain("%s", prompt);
  record->prompt(prompt);
  platform::ConsoleRead read = platform::readconsoleinteger(comport);
  // The record holds the parsed number as decimal text, not the characters typed.
  if (read == platform::kConsoleLine) {
    char answer[16];
    snprintf(answer, sizeof answer, "%d", *comport);
    record->answer(answer);
  }
  return read;
}

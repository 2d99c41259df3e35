// The command line, read with CLI11, which also reads the config file
// (INI or TOML: one "name = value" line per setting, the names of the long
// options without their dashes).
#include "driver/options.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "driver/exitcodes.h"
#include "driver/gamerecord.h"
#include "driver/settingscheck.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"

#ifndef BRIDGE_VERSION
// Used when the build does not define the version.
#define BRIDGE_VERSION "unknown"
#endif

const char* bridgeversion() { return BRIDGE_VERSION; }

namespace {

const char kDescription[] =
    "nngs-bridge lets a Go program on a serial port (the COM-port program) play 19x19\n"
    "games on an NNGS server.  Without options it asks for everything on the console.  With\n"
    "options (or a config file) it checks the settings before it touches the program and\n"
    "asks only for what is missing; the port, time and byo-yomi then take their defaults.";

const char kFooter[] =
    "The config file holds the same settings as \"name = value\" lines (INI or TOML),\n"
    "e.g. server = nngs.example.org, com-port = 1, password-file = /home/me/.nngs-password.\n"
    "Options on the command line win over the file.\n"
    "\n"
    "The log goes to $XDG_STATE_HOME/nngs-bridge/ (default ~/.local/state/nngs-bridge/) as\n"
    "<date>-<time>-<pid>.log, the game record beside it as the same name with .sgf.\n"
    "\n"
    "Exit codes: 0 the run ended normally; 2 a wrong option or setting (nothing was touched);\n"
    "-1 the link library or the program failed; -2 no socket; -3 the server name did not\n"
    "resolve; -4 the connection failed; -5 the login was refused; -6 the console input ended;\n"
    "-7 the server did not answer; -8 the connection or the adjourned game did not come back\n"
    "within its limit; 129/130/131/143 stopped by SIGHUP/Ctrl-C/Ctrl-\\/SIGTERM.";

// The text of one option, as given.
struct Given {
  std::string text;
  CLI::Option* option = nullptr;
  // True once CLI11 has counted a value for the option, from the command line or the config file.
  bool given() const { return option != nullptr && option->count() > 0; }
};

// Prints the one line that says what is wrong.
int refuse(const std::string& what) {
  platform::printnotice("nngs-bridge: %s (nngs-bridge --help lists the options)", what.c_str());
  // Returns kExitBadSetting so a caller can return it directly.
  return kExitBadSetting;
}

// Reads the first line of `path` as the password; false with the reason.
bool readpasswordfile(const char* path, char* out, size_t size, std::string* reason) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    *reason = std::string("cannot read the password file ") + path + ": " + strerror(errno);
    return false;
  }
  char line[1024];
  bool read = fgets(line, sizeof line, file) != nullptr;
  fclose(file);
  // Keeps the text before the first CR or LF, so "secret\r\n" gives 6. An empty file or a line end
  // first gives 0, which is refused.
  size_t length = read ? strcspn(line, "\r\n") : 0;
  line[length] = '\0';
  if (length == 0) {
    *reason = std::string("the password file ") + path + " holds no password on its first line";
    return false;
  }
  // The output needs one byte for the terminator.
  if (length > size - 1) {
    *reason = std::string("the password in ") + path + " is longer than " +
              std::to_string(size - 1) + " characters";
    return false;
  }
  platform::copytext(out, size, line);
  return true;
}

}  // namespace

OptionsOutcome readoptions(int argc, char** argv, Settings* settings, int* exitcode) {
  // Zeroed so that every given flag starts false and every text empty.
  memset(settings, 0, sizeof *settings);
  CLI::App app(kDescription, "nngs-bridge");
  app.footer(kFooter);
  app.get_formatter()->column_width(32);

  // The settings of the table, each an option of its own name.
  std::vector<Given> values(kSettingSpecCount);
  // values is indexed like kSettingSpecs; the checking loop below relies on the same order.
  for (size_t i = 0; i < kSettingSpecCount; ++i) {
    const SettingSpec& spec = kSettingSpecs[i];
    values[i].option = app.add_option(std::string("--") + spec.name, values[i].text, spec.help)
                           ->type_name(spec.type);
    // A list of names: the config file's reader takes "bob,carol" (and a
    // TOML array) as several values; they are one list again here.
    if (spec.kind == kKindNames)
      values[i].option->join(',');
  }
  Given passwordfile, passwordenv, log, sgf, password;
  bool ready = false;
  passwordfile.option = app.add_option("--password-file", passwordfile.text,
                                       "read the password from the first line of FILE")
                            ->type_name("FILE");
  passwordenv.option = app.add_option("--password-env", passwordenv.text,
                                      "read the password from the variable NAME")
                           ->type_name("NAME");
  app.add_flag("--ready", ready, "the program is set up: start without waiting for Enter");
  log.option = app.add_option("--log", log.text, "write the run's log to FILE")->type_name("FILE");
  sgf.option = app.add_option("--sgf", sgf.text, "write the game record (SGF) to FILE")
                   ->type_name("FILE");
  // Taken only to refuse it with the reason.
  password.option = app.add_option("--password", password.text)->group("");
  CLI::Option* config =
      app.set_config("--config", "", "read settings from FILE (INI or TOML)")->type_name("FILE");
  // A name in the config file that matches no option is a parse error.
  app.allow_config_extras(CLI::config_extras_mode::error);
  // --version makes parse throw CallForVersion, caught below.
  app.set_version_flag("--version", std::string("nngs-bridge ") + bridgeversion());

  try {
    // Help, version and every wrong option end the parse by an exception; nothing below runs then.
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& version) {
    platform::printline("%s", version.what());
    *exitcode = kExitNormal;
    return kOptionsEnd;
  } catch (const CLI::Success&) {
    // --help (CLI11's other successes are its calls for help too).
    platform::printplain("%s", app.help().c_str());
    *exitcode = kExitNormal;
    return kOptionsEnd;
  } catch (const CLI::ParseError& error) {
    *exitcode = refuse(error.what());
    return kOptionsEnd;
  }

  *exitcode = kExitBadSetting;
  if (password.given()) {
    refuse("the password is never taken from the command line or the config file; "
           "use --password-file FILE or --password-env NAME");
    return kOptionsEnd;
  }
  for (size_t i = 0; i < kSettingSpecCount; ++i) {
    const SettingSpec& spec = kSettingSpecs[i];
    AnswerRef answer = spec.answer(*settings);
    *answer.given = values[i].given();
    const std::string name = std::string("--") + spec.name;
    if (!*answer.given) {
      // An unset setting takes its default, so later code always finds a text.
      platform::copytext(answer.text, answer.size, spec.fallback);
      continue;
    }
    // Checked before the copy, so a value that would be cut is refused instead.
    if (values[i].text.size() > answer.size - 1) {
      refuse(name + " is too long");
      return kOptionsEnd;
    }
    // Only text settings must be non-empty; settingproblem checks the other kinds.
    if (spec.kind == kKindText && values[i].text.empty()) {
      refuse(name + " is empty");
      return kOptionsEnd;
    }
    platform::copytext(answer.text, answer.size, values[i].text.c_str());
    if (const char* problem = settingproblem(spec, answer.text)) {
      refuse(name + " \"" + answer.text + "\" " + problem);
      return kOptionsEnd;
    }
  }
  bool requestgiven = settings->opponent.given || settings->time.given || settings->byoyomi.given;
  // An explicit style 2 conflicts with any setting of the request.
  if (requestgiven && settings->style.given && strcmp(settings->style.text, "2") == 0) {
    refuse("--opponent, --time and --byoyomi are for style 1, in which the bridge sends the "
           "match request; in style 2 the opponent sends it");
    return kOptionsEnd;
  }
  bool filtersgiven =
      settings->acceptfrom.given || settings->accepttime.given || settings->acceptbyoyomi.given;
  // The filters conflict with style 1 whether it was given or is implied by a request setting.
  if (filtersgiven && (requestgiven || (settings->style.given &&
                                        strcmp(settings->style.text, "1") == 0))) {
    refuse("--accept-from, --accept-time and --accept-byoyomi are for style 2, in which the "
           "opponent sends the match request");
    return kOptionsEnd;
  }
  // A request setting given alone implies style 1, so the dialog does not ask the style.
  if (requestgiven && !settings->style.given) {
    // Only the style in which the bridge sends the request has them.
    platform::copytext(settings->style.text, sizeof settings->style.text, "1");
    settings->style.given = true;
  }

  if (passwordfile.given() && passwordenv.given()) {
    refuse("give the password by --password-file or by --password-env, not both");
    return kOptionsEnd;
  }
  std::string reason;
  if (passwordfile.given()) {
    if (!readpasswordfile(passwordfile.text.c_str(), settings->password.text,
                          sizeof settings->password.text, &reason)) {
      refuse(reason);
      return kOptionsEnd;
    }
    settings->password.given = true;
    // The path is cut to 280 characters in the note of where the password came from.
    snprintf(settings->passwordsource, sizeof settings->passwordsource, "the file %.280s",
             passwordfile.text.c_str());
  }
  if (passwordenv.given()) {
    const char* value = getenv(passwordenv.text.c_str());
    if (value == nullptr) {
      refuse("the environment variable " + passwordenv.text + " (--password-env) is not set");
      return kOptionsEnd;
    }
    if (strlen(value) > sizeof settings->password.text - 1) {
      refuse("the password in " + passwordenv.text + " is too long");
      return kOptionsEnd;
    }
    platform::copytext(settings->password.text, sizeof settings->password.text, value);
    settings->password.given = true;
    snprintf(settings->passwordsource, sizeof settings->passwordsource,
             "the environment variable %.280s", passwordenv.text.c_str());
  }

  // The same checks and copy for --log and for --sgf.
  for (const auto& path : {std::make_pair(&log, settings->logpath),
                           std::make_pair(&sgf, settings->sgfpath)}) {
    if (!path.first->given())
      continue;
    // A name must be non-empty and leave room for the terminator.
    if (path.first->text.empty() || path.first->text.size() >= sizeof settings->logpath) {
      refuse(path.first->option->get_name() + " needs a file name that fits");
      return kOptionsEnd;
    }
    platform::copytext(path.second, sizeof settings->logpath, path.first->text.c_str());
  }
  // The config file's name is kept in the settings.
  if (config->count() > 0)
    platform::copytext(settings->configfile, sizeof settings->configfile,
                       config->as<std::string>().c_str());
  settings->ready = ready;
  // Any of these five given means the run checks its settings before asking. style.given may have
  // been set above from a request setting, so --opponent alone also sets it.
  settings->checked = settings->server.given || settings->port.given ||
                      settings->account.given || settings->style.given ||
                      settings->comport.given;
  *exitcode = kExitNormal;
  return kOptionsRun;
}

int startrecord(const Settings& settings, GameRecord* record) {
  char application[64];
  snprintf(application, sizeof application, "nngs-bridge:%s", bridgeversion());
  // The record names its writer as "nngs-bridge:" followed by the version.
  record->setapplication(application);

  char folder[3000];
  char stem[3100] = "";
  // stem stays empty when no default folder exists; else it is folder/stamp-process, and .log and
  // .sgf are appended to it.
  if (platform::defaultrecordfolder(folder, sizeof folder)) {
    char stamp[32];
    platform::localtimestamp(platform::kStampName, stamp, sizeof stamp);
    snprintf(stem, sizeof stem, "%s/%s-%d", folder, stamp, platform::processnumber());
  }
  char reason[512];
  // A log the user named must open, or the run is refused; a failure at the default place only
  // prints a notice.
  if (settings.logpath[0] != '\0') {
    if (!record->openlog(settings.logpath, reason, sizeof reason))
      return refuse(std::string("--log: ") + reason);
  } else if (stem[0] == '\0') {
    platform::printnotice("No log is kept: neither XDG_STATE_HOME nor HOME is set (--log FILE "
                          "names one).");
  } else {
    char path[sizeof stem + 8];
    snprintf(path, sizeof path, "%s.log", stem);
    if (!record->openlog(path, reason, sizeof reason))
      platform::printnotice("No log is kept: %s (--log FILE names another place).", reason);
  }

  if (settings.sgfpath[0] != '\0') {
    // Its folder is made now, so that a wrong place is found before the game.
    if (!platform::makefolderfor(settings.sgfpath, reason, sizeof reason))
      return refuse(std::string("--sgf: ") + reason);
    record->setsgfpath(settings.sgfpath);
  } else if (stem[0] != '\0') {
    char path[sizeof stem + 8];
    snprintf(path, sizeof path, "%s.sgf", stem);
    record->setsgfpath(path);
  }
  // The log names where the game record goes, or "no file".
  record->note("nngs-bridge %s; the game record goes to %s.", bridgeversion(),
               record->sgfpath()[0] != '\0' ? record->sgfpath() : "no file");
  return kExitNormal;
}

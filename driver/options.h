// The command line and the config file: the dialog's answers given ahead,
// the password from a file or an environment variable (never from the
// command line), and where the run's record goes.
#ifndef DRIVER_OPTIONS_H_
#define DRIVER_OPTIONS_H_

#include <stddef.h>

#include "driver/settings.h"

// The version the bridge names itself by.
const char* bridgeversion();

enum OptionsOutcome {
  kOptionsRun,  // go on with `settings`
  kOptionsEnd,  // end at once with *exitcode
};

// Reads the command line, and the config file that --config names, into
// `settings`, checking every value given.  --help and --version print
// their text on standard output and end with 0; a wrong option or value
// prints one line on standard error and ends with kExitBadSetting.
OptionsOutcome readoptions(int argc, char** argv, Settings* settings, int* exitcode);

class GameRecord;

// Opens the run's log and names its game record: at --log and --sgf, or
// in the default folder as <date>-<time>-<process>.log and .sgf.  A file
// given that cannot be written prints one line and gives
// kExitBadSetting; when the default place cannot be used, a notice says
// so and the run goes on without.  Else kExitNormal.
int startrecord(const Settings& settings, GameRecord* record);

#endif  // DRIVER_OPTIONS_H_

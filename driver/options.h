// The command line and the config file: the dialog's answers given ahead,
// the password from a file or an environment variable (never from the
// command line), and where the run's record goes.
#ifndef DRIVER_OPTIONS_H_
#define DRIVER_OPTIONS_H_

#include <stddef.h>

// One answer of the console dialog, given ahead, in the buffer the dialog
// reads it into, or asked for later.
template <size_t N>
struct Answer {
  char text[N];
  bool given;  // by an option or the config file (else the dialog asks)
};

const int kDefaultReconnectLimit = 10 * 60;
const int kDefaultAdjournedLimit = 30 * 60;

struct Settings {
  Answer<256> server;
  Answer<8> port;
  Answer<32> account;
  Answer<32> style;     // "1": the program plays Black; "2": White
  Answer<32> opponent;
  Answer<8> time;       // minutes
  Answer<8> byoyomi;    // minutes
  Answer<8> comport;    // a number from 1
  Answer<255> password;
  char passwordsource[320];  // where the password came from, for the log
  bool ready;                // the program is set up: no Enter is awaited
  char logpath[4096];        // empty: the default place
  char sgfpath[4096];        // empty: the default place
  char configfile[4096];     // empty: none
  // How long a lost connection is tried again, and how long an opponent
  // whose connection was lost is awaited, in seconds.
  int reconnectlimit;
  int adjournedlimit;
  // A dialog answer was given ahead: the settings are checked before the
  // program is touched, and the dialog asks only for what is missing.
  bool checked;
};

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

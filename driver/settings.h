// Every setting of a run, typed and checked in one table: the command
// line and the config file (options.cc), the dialog (dialog.cc,
// matchconfig.cc), the checks before the program is touched
// (settingscheck.cc) and the log all read it.  A setting's value is kept
// once, as the text it was given in (or that the dialog read), in the
// buffer the dialog reads it into; its kind says what text it may be, and
// typed readings of a checked text are below.
#ifndef DRIVER_SETTINGS_H_
#define DRIVER_SETTINGS_H_

#include <stddef.h>

// One setting's text: given ahead (by an option or the config file), or
// asked for later.
template <size_t N>
struct Answer {
  char text[N];
  bool given;  // by an option or the config file (else the dialog asks)
};

// An answer of any size, as the table reaches it.
struct AnswerRef {
  char* text;
  size_t size;
  bool* given;
};

struct Settings {
  Answer<256> server;
  Answer<8> port;
  Answer<32> account;
  Answer<32> style;     // "1": the program plays Black; "2": White
  Answer<32> opponent;
  Answer<8> time;       // minutes
  Answer<8> byoyomi;    // minutes
  Answer<8> comport;    // a number from 1
  Answer<8> reconnectlimit;   // seconds a lost connection is tried again
  Answer<8> adjournedlimit;   // seconds an adjourned game's opponent is awaited
  Answer<8> games;            // games in a row; 0: until stopped
  Answer<256> acceptfrom;     // "bob,carol": whose requests are taken
  Answer<16> accepttime;      // "10-60": the minutes a request taken may have
  Answer<16> acceptbyoyomi;   // the same for its byo-yomi
  Answer<255> password;
  char passwordsource[320];  // where the password came from, for the log
  bool ready;                // the program is set up: no Enter is awaited
  char logpath[4096];        // empty: the default place
  char sgfpath[4096];        // empty: the default place
  char configfile[4096];     // empty: none
  // A dialog answer was given ahead: the settings are checked before the
  // program is touched, and the dialog asks only for what is missing.
  bool checked;
};

enum SettingKind {
  kKindText,    // a text that fits (a name given ahead may not be empty)
  kKindPort,    // 1 to 65535
  kKindNumber,  // a whole number from `lowest` to `highest`, digits only
  kKindStyle,   // "1" or "2"
  kKindNames,   // user names, separated by commas
  kKindRange,   // "MIN-MAX", whole numbers from `lowest` to `highest`
};

struct SettingSpec {
  const char* name;      // "com-port": --com-port, and "com-port = 1" in the config file
  const char* label;     // how a line to the operator names it: "COM port number"
  SettingKind kind;
  long lowest, highest;  // for numbers and ranges
  const char* fallback;  // the value when none is given or typed; empty: none
  const char* type;      // how --help shows the value: "N", "NAME"
  const char* help;
  AnswerRef (*answer)(Settings& settings);
};

extern const SettingSpec kSettingSpecs[];
extern const size_t kSettingSpecCount;

// The setting named `name`, or null.
const SettingSpec* settingspec(const char* name);

// Why `text` is no value of the setting, or null when it is one.
const char* settingproblem(const SettingSpec& spec, const char* text);
// The same for a whole number from `lowest` to `highest`, and a port.
const char* numberproblem(const char* text, long lowest, long highest);
const char* portproblem(const char* text);

// The highest COM port number the bridge takes.
const long kHighestComPort = 255;

// ---- Readings of checked texts.

// A whole number written with digits only (0 for anything else).
long settingnumber(const char* text);

struct MinuteRange {
  long lowest, highest;
};
// "10-60"; false for anything else.
bool readrange(const char* text, MinuteRange* range);

// Whether `name` is one of the comma-separated `names`; the server does
// not tell case.
bool nameinlist(const char* names, const char* name);

#endif  // DRIVER_SETTINGS_H_

// What a run with settings given ahead checks before it touches the
// COM-port program: each value is of its kind, the link library loads
// with its entry points, and the server's name resolves.  A person who
// typed the settings does not lose the program's game to a typo.
#ifndef DRIVER_SETTINGSCHECK_H_
#define DRIVER_SETTINGSCHECK_H_

#include "driver/options.h"
#include "link/linklibrary.h"

// Checks the values the dialog and the options gave (port, time,
// byo-yomi) and the COM port number; prints one line for the first that
// is wrong and gives kExitBadSetting, else kExitNormal.
int checkanswers(Settings& settings, int comport);

// Loads the link library as the run does ("not able to use DLL." when it
// cannot); kExitNormal, or kExitLinkFailure with a line on what to do.
int checklinklibrary(LinkLibrary* link);

// Resolves the server's name ("can't find <name>: <reason>" when it does
// not); kExitNormal or kExitNameNotFound.
int checkservername(const char* name);

// Loads the link library, saying "not able to use DLL." and the loader's
// reason when it cannot.
LinkLoadResult loadlink(LinkLibrary* link);

// "can't find <name>: <reason>", in the error printer's form, and what to
// check.
void reportnamenotfound(const char* name, const char* reason);

#endif  // DRIVER_SETTINGSCHECK_H_

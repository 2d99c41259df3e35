// The console dialog's questions, each asked only when its answer was not
// given ahead, with each prompt and answer written to the run's log.
// When nothing was given ahead, the dialog is the classic one, text for
// text.
#ifndef DRIVER_DIALOG_H_
#define DRIVER_DIALOG_H_

#include <stddef.h>

#include "driver/gamerecord.h"
#include "driver/options.h"
#include "platform/console.h"

// Prints `prompt` plainly, reads one answer line into `buffer` of `size`
// bytes, and writes both to the log.
platform::ConsoleRead ask(GameRecord* record, const char* prompt, char* buffer, size_t size);

// Writes the settings given ahead to the log (the password only by where
// it came from).
void recordsettings(Settings& settings, GameRecord* record);

// The server's questions: the name, the port (empty: 9696) and the
// account, into `settings`.  With settings given ahead, the port is asked
// only along with the name, and takes 9696 otherwise; the section's
// heading shows only when a question does.
platform::ConsoleRead askserver(Settings* settings, GameRecord* record);

// The COM port number, unless it was given ahead.
platform::ConsoleRead askcomport(const Settings& settings, GameRecord* record, int* comport);

#endif  // DRIVER_DIALOG_H_

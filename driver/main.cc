// nngs-bridge: lets a Go program on a serial port (the COM-port program)
// play a game on an NNGS server.  The operator answers the console
// prompts; the bridge logs in, sends or answers the match request, and
// relays moves both ways until the game ends.
//
// The run goes in order: the dialog, the link library and the COM port,
// the start of the game with the program; then the relay (session.h), one
// event loop from the program's first move to the end; then the release
// of what the run holds (run.h).  The exit code tells how it ended; only
// main returns it.
#include "driver/dialog.h"
#include "driver/exitcodes.h"
#include "driver/gamestate.h"
#include "driver/matchconfig.h"
#include "driver/options.h"
#include "driver/run.h"
#include "driver/session.h"
#include "driver/settingscheck.h"
#include "link/programlink.h"
#include "platform/console.h"
#include "platform/eventloop.h"
#include "platform/text.h"

namespace {

int stoppedbysignal() {
  int signal = platform::stopsignal();
  platform::printline("\nStopped by %s; the bridge shuts down.",
                      platform::stopsignalname(signal));
  return kExitSignalBase + signal;
}

// Whether the console gave an answer; when not, says why the run ends,
// with its exit code in *code.
bool answered(platform::ConsoleRead read, int* code) {
  switch (read) {
    case platform::kConsoleLine:
      return true;
    case platform::kConsoleEnd:
      platform::printline("\nThe console input has ended; the bridge stops.");
      *code = kExitConsoleEnded;
      return false;
    case platform::kConsoleInterrupted:
      *code = stoppedbysignal();
      return false;
  }
  return false;
}

// The run from the banner to its end; returns the exit code.
int runbridge(Run& run, Settings& settings) {
  platform::printline("VRD go-communication test");
  int code = kExitNormal;
  if (settings.checked) {
    // Settings given ahead are checked before any question, so that a
    // mistake in them costs no answers.
    if (!run.startsockets())
      return kExitLinkFailure;
    code = checklinklibrary(&run.link);
    if (code == kExitNormal && settings.server.given)
      code = checkservername(settings.server.text);
    if (code != kExitNormal)
      return code;
  }
  if (!answered(askserver(&settings, &run.record), &code))
    return code;
  const char* servername = settings.server.text;
  int32_t port = platform::numberfromtext(settings.port.text);

  GameState game = GameState();
  int style = configurematch(&settings, &game, &run.record);
  if (style == kStyleNoInput)
    return answered(platform::kConsoleEnd, &code) ? kExitNormal : code;
  if (style == kStyleStopped)
    return stoppedbysignal();

  if (!settings.checked && !run.startsockets())
    return kExitLinkFailure;
  if (run.link.handle == nullptr && loadlink(&run.link) != kLinkLoaded)
    return kExitLinkFailure;

  int comport = 0;
  if (!answered(askcomport(settings, &run.record, &comport), &code))
    return code;
  if (settings.checked) {
    // What the dialog added is checked too, before the program is touched.
    code = checkanswers(settings, comport);
    if (code == kExitNormal && !settings.server.given)
      code = checkservername(servername);
    if (code != kExitNormal)
      return code;
  }

  platform::printplain("Initializing com port....");
  if (!run.link.initcom(comport)) {
    platform::printline("initcom error");
    run.release(kReleaseNothing);
    return kExitLinkFailure;
  }
  run.comopen = true;
  platform::printline("OK");
  platform::printplain("\n");

  platform::printline("****** Communication Start with COM PORT Program ******");
  const char* handshakeprompt;
  if (style == kStyleRequest) {
    platform::printline("Please set up the COM PORT program as BLACK");
    handshakeprompt = "After you hit Enter key, please let the program start communication!\n";
  } else {
    platform::printline("Please set up the COM PORT program as WHITE");
    handshakeprompt = "After the program starts communication, please hit Enter key!\n";
  }
  if (settings.ready) {
    platform::printplain("%s", handshakeprompt);
    run.record.note("The program is set up (--ready): no Enter is awaited.");
  } else {
    char handshake[32];
    if (!answered(ask(&run.record, handshakeprompt, handshake, sizeof handshake), &code))
      return code;
  }

  LibraryLink program(run.link);
  // The library's own entry point: the relay's calls come through the
  // program's interface.
  if (run.link.newgame(colorcode(game)) == 0) {
    if (platform::stopsignal())
      return stoppedbysignal();
    if (run.link.checkcom != nullptr && run.link.checkcom(nullptr, nullptr) == kCheckcomGone) {
      platform::printnotice("The line to the COM-port program is gone; the bridge shuts down.");
      return kExitLinkFailure;
    }
    platform::printline("newgame timeout");
    platform::printnotice("%s", kProgramSilentAdvice);
    return kExitLinkFailure;
  }
  platform::printline("Communication with the COM PORT program starts!");

  run.record.setplace(servername, port);
  SessionConfig config;
  config.servername = servername;
  config.port = port;
  config.account = settings.account.text;
  if (settings.password.given) {
    config.password = settings.password.text;
    config.passwordsource = settings.passwordsource;
  }
  config.kept = run.password;
  config.keptsize = sizeof run.password;
  config.reconnectlimitms = static_cast<int>(settingnumber(settings.reconnectlimit.text) * 1000);
  config.adjournedlimitms = static_cast<int>(settingnumber(settings.adjournedlimit.text) * 1000);
  config.games = static_cast<int>(settingnumber(settings.games.text));
  config.acceptfrom = settings.acceptfrom.text;
  config.limittime = readrange(settings.accepttime.text, &config.time);
  config.limitbyoyomi = readrange(settings.acceptbyoyomi.text, &config.byoyomi);

  platform::EventLoop loop(platform::defaultenv());
  Session session(&loop, &program, &run.connection, &game, &run.record, config);
  session.start();
  loop.run();
  run.release(session.release());
  return session.exitcode();
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  int code = kExitNormal;
  if (readoptions(argc, argv, &settings, &code) == kOptionsEnd)
    return code;
  platform::installstophandlers();
  Run run;
  code = startrecord(settings, &run.record);
  if (code != kExitNormal)
    return code;
  recordsettings(settings, &run.record);
  code = runbridge(run, settings);
  run.record.end(code);
  return code;
}

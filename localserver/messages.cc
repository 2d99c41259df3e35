#include "localserver/messages.h"

#include <cstdio>

namespace localserver {

namespace {

const char kVersion[] = "No Name Go Server (NNGS) version 1.1.22";
const char kWillEcho[] = "\xff\xfb\x01";
const char kWontEcho[] = "\xff\xfc\x01";

// Our own message of the day; a real server shows its motd file here.
const char kMotd[] = "Welcome to nngs-local, a local NNGS-compatible server for tests.\r\n";

}  // namespace

std::string Prompt(bool client, PromptState state) {
  if (!client) return "#> ";
  return "1 " + std::to_string(static_cast<int>(state)) + "\r\n";
}

std::string Greeting() {
  // The sample login file shipped with NNGS, literal first line included.
  return ">>messages/login\r\n"
         "----- Welcome to the No Name Go Server (NNGS) -----\r\n"
         "\r\n"
         "To connect as a guest, please log in with an unusual name\r\n"
         "that is probably not being used by another player.\r\n"
         "\r\n" +
         LoginPrompt();
}

std::string LoginPrompt() { return "Login: "; }

std::string PasswordPrompt(bool client) {
  return std::string(client ? "\r\n1 1\r\n" : "\r\nPassword: ") + kWillEcho;
}

std::string WelcomeRegistered(bool client, const std::string& kick_note) {
  if (client) {
    return std::string(kWontEcho) + kick_note + "1 5\r\n9 File\r\n>>messages/motd\r\n" + kMotd +
           "\r\n\r\n\r\n9 File\r\n39 " + kVersion + "\r\n1 5\r\n";
  }
  return std::string(kWontEcho) + kick_note + "\r\n\r\n>>messages/motd\r\n" + kMotd + "\r\n\r\n\r\n\r\n" +
         kVersion + "\r\n#> ";
}

std::string WelcomeGuest(const std::string& name) {
  return "\r\n\"" + name +
         "\" is not a registered name.  You may use this name to play unrated games.\r\n"
         "(After logging in, do \"help register\" for more info on how to register.)\r\n"
         "\r\n"
         "This is a guest account.\r\n"
         "Your account name is " +
         name + ".\r\n" + kWontEcho + "\r\n\r\n>>messages/motd\r\n" + kMotd +
         ">>messages/unregistered\r\nGuests can play unrated games here.\r\n"
         "Enjoy your visit!\r\n\r\n" +
         kVersion + "\r\n#> ";
}

std::string InvalidPassword() {
  return std::string(kWontEcho) + "\r\n\r\nInvalid password!\r\n\r\n" + LoginPrompt();
}

std::string LoginRefused(const std::string& reason) {
  return "\r\n" + reason + "\r\n\r\n" + LoginPrompt();
}

std::string Logout() {
  return "8 File\r\n>>messages/logout\r\nThank you for playing on nngs-local.\r\n8 File\r\n";
}

const char* ColorWord(char color) { return color == 'B' ? "Black" : "White"; }

std::string RequestSent(const Offer& o) {
  char other = o.from_color == 'B' ? 'W' : 'B';
  return "9 Requesting match in " + std::to_string(o.minutes) + " min with " + o.to + " as " +
         ColorWord(other) + ".\r\n";
}

std::string RequestReceived(const Offer& o) {
  char other = o.from_color == 'B' ? 'W' : 'B';
  std::string numbers = std::to_string(o.size) + " " + std::to_string(o.minutes) + " " +
                        std::to_string(o.byoyomi);
  return "9 Match [" + std::to_string(o.size) + "x" + std::to_string(o.size) + "] in " +
         std::to_string(o.minutes) + " minutes requested with " + o.from + " as " +
         ColorWord(o.from_color) + ".\r\n9 Use <match " + o.from + " " + other + " " + numbers +
         "> or <decline " + o.from + "> to respond.\r\n";
}

std::string GameHeader(int game, const Side& white, const Side& black) {
  return "15 Game " + std::to_string(game) + " I: " + white.name + " (" +
         std::to_string(white.captures) + " " + std::to_string(white.seconds_left) + " -1) vs " +
         black.name + " (" + std::to_string(black.captures) + " " +
         std::to_string(black.seconds_left) + " -1)\r\n";
}

std::string MoveLine(int number, char color, const std::string& move) {
  char text[64];
  std::snprintf(text, sizeof(text), "15 %3d(%c): ", number, color);
  return text + move + "\r\n";
}

std::string AdjournedLines(int game, const std::string& white, const std::string& black) {
  std::string names = "Game " + std::to_string(game) + ": " + white + " vs " + black;
  return "9 Game has been adjourned.\r\n9 " + names + " : has adjourned.\r\n9 {" + names +
         " : has adjourned.}\r\n";
}

std::string KickNote(const std::string& name) {
  return "\r\n **** " + name + " is already logged in - kicking other copy out. ****\r\n";
}

std::string KickedOut(const std::string& name) {
  return "**** " + name + " has arrived - you can't both be logged in. ****\r\n";
}

std::string ArrivalNotice(const std::string& name) {
  // Every account here is unrated: "NR" in a field of three, then a
  // blank where a rated player has "*".
  return "\r\n21 {" + name + " [ NR ] has connected.}\r\n";
}

std::string DepartureNotice(const std::string& name) {
  return "\r\n21 {" + name + " has disconnected}\r\n";
}

std::string TellLine(const std::string& from, const std::string& text) {
  return "\r\n24 *" + from + "*: " + text + "\r\n";
}

std::string ShoutLine(const std::string& from, const std::string& text) {
  return "\r\n21 " + from + " -->> " + text + "\r\n";
}

std::string StoredList(const std::string& name, const std::vector<std::string>& games) {
  std::string text = "9 Stored games for " + name + ":\r\n";
  // Each line of names opens with a line end of its own, which also ends
  // the line before; as in the NNGS source, a last line of exactly three
  // names gets no line end, so the count follows on that line.
  for (size_t i = 0; i < games.size(); ++i) {
    if (i % 3 == 0) text += "\r\n23 ";
    char entry[64];
    std::snprintf(entry, sizeof(entry), " %25s", games[i].c_str());
    text += entry;
  }
  // With none, the count has a line end before it (the server found no
  // folder of stored games at all).
  if (games.size() % 3 != 0 || games.empty()) text += "\r\n";
  return text + "9 Found " + std::to_string(games.size()) + " stored games.\r\n";
}

}  // namespace localserver

// The exact texts the local server sends, in the byte formats of NNGS
// 1.1.22 in client mode: every line ends in "\r\n", prompts are "1 N"
// lines.  Kept apart from the server logic so that the wording of every
// reply can be read in one place.
#ifndef LOCALSERVER_MESSAGES_H_
#define LOCALSERVER_MESSAGES_H_

#include <string>
#include <vector>

namespace localserver {

// Prompt states of the "1 N" lines.
enum class PromptState { kPassword = 1, kIdle = 5, kPlaying = 6, kScoring = 7 };

// The prompt line: "1 5\r\n" and the like in client mode, "#> " without.
std::string Prompt(bool client, PromptState state);

// Login.
std::string Greeting();
std::string LoginPrompt();
std::string PasswordPrompt(bool client);
// `kick_note` goes right after the echo byte; it is the kick-out line
// when the account's older session was thrown out, or empty.
std::string WelcomeRegistered(bool client, const std::string& kick_note = "");
std::string WelcomeGuest(const std::string& name);
std::string InvalidPassword();
std::string LoginRefused(const std::string& reason);
std::string Logout();

// Colour words.
const char* ColorWord(char color);  // 'B' -> "Black", 'W' -> "White"

// Match offers.  `requester_color` is 'B' or 'W'.
struct Offer {
  std::string from, to;
  char from_color;
  int size, minutes, byoyomi;
};
std::string RequestSent(const Offer& o);        // to the requester, without prompt
std::string RequestReceived(const Offer& o);    // to the opponent, without prompt

// One game's header line, White first.
struct Side {
  std::string name;
  int captures;
  int seconds_left;
};
std::string GameHeader(int game, const Side& white, const Side& black);
std::string MoveLine(int number, char color, const std::string& move);

// The three lines both players get when a game is adjourned, without
// prompt.
std::string AdjournedLines(int game, const std::string& white, const std::string& black);

// A second login of an account throws out the first: the line in the new
// session's login text and the one the old session gets before it closes.
std::string KickNote(const std::string& name);
std::string KickedOut(const std::string& name);

// Arrivals and departures, for users who set "pin" on; without prompt.
std::string ArrivalNotice(const std::string& name);
std::string DepartureNotice(const std::string& name);

// Other users' words, without prompt: a tell, and a shout.
std::string TellLine(const std::string& from, const std::string& text);
std::string ShoutLine(const std::string& from, const std::string& text);

// The reply to "stored" for `name`: its stored games by their
// "white-black" names, three to a line; without prompt.
std::string StoredList(const std::string& name, const std::vector<std::string>& games);

}  // namespace localserver

#endif  // LOCALSERVER_MESSAGES_H_

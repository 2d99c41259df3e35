// The exact texts the local server sends, in the byte formats of NNGS
// 1.1.22 in client mode: every line ends in "\r\n", prompts are "1 N"
// lines.  Kept apart from the server logic so that the wording of every
// reply can be read in one place.
#ifndef LOCALSERVER_MESSAGES_H_
#define LOCALSERVER_MESSAGES_H_

#include <string>

namespace localserver {

// Prompt states of the "1 N" lines.
enum class PromptState { kPassword = 1, kIdle = 5, kPlaying = 6, kScoring = 7 };

// The prompt line: "1 5\r\n" and the like in client mode, "#> " without.
std::string Prompt(bool client, PromptState state);

// Login.
std::string Greeting();
std::string LoginPrompt();
std::string PasswordPrompt(bool client);
std::string WelcomeRegistered(bool client);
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

}  // namespace localserver

#endif  // LOCALSERVER_MESSAGES_H_

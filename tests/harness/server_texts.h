// Server texts for tests of the whole bridge, as a real NNGS server
// (1.1.22) sends them in client mode.
#ifndef TESTS_HARNESS_SERVER_TEXTS_H_
#define TESTS_HARNESS_SERVER_TEXTS_H_

#include <stdio.h>

#include <string>

// A game line: the header and one move line.
inline std::string gameline(int game, const std::string& white, const std::string& black,
                            int whitetime, int blacktime, int number, char color,
                            const std::string& move) {
  char header[256];
  snprintf(header, sizeof header, "15 Game %d I: %s (0 %d -1) vs %s (0 %d -1)\r\n15 %3d(%c): ",
           game, white.c_str(), whitetime, black.c_str(), blacktime, number, color);
  return header + move + "\r\n\r\n1 6\r\n";
}

// The start of a game: acceptance, creation and the game's header.
inline std::string startpiece(int game, const std::string& opponent, const std::string& white,
                              const std::string& black) {
  std::string g = std::to_string(game);
  std::string header = "15 Game " + g + " I: " + white + " (0 2400 -1) vs " + black +
                       " (0 2400 -1)\r\n";
  return "9 Match [" + g + "] with " + opponent + " in 40 accepted.\r\n1 5\r\n"
         "9 Creating match [" + g + "] with " + opponent + ".\r\n1 5\r\n" +
         header + header + "\r\n1 6\r\n";
}

// A match request, with the hint offering us `offered`.
inline std::string request(const std::string& requester, const std::string& requestercolor,
                           const std::string& offered) {
  return "9 Match [19x19] in 40 minutes requested with " + requester + " as " +
         requestercolor + ".\r\n9 Use <match " + requester + " " + offered +
         " 19 40 0> or <decline " + requester + "> to respond.\r\n1 5\r\n";
}

inline const char kScore[] =
    "9 You can check your score with the score command, type 'done' when finished.\r\n1 7\r\n";
// How the real server ends a counted game: the board, the score, the
// loser on points "resigned", and the final line.
inline const char kScoredEnd[] =
    "\r\n22 bob  NR  1 2398 -1 T 6.5 0\r\n22 alice  NR  0 2396 -1 T 6.5 0\r\n"
    "22  0: 3333333333333333333\r\n22  1: 3333333333333333333\r\n"
    "22 18: 3333333333333333333\r\n20 bob (W:O): 7.5 to alice (B:#): 0.0\r\n"
    "9 alice has resigned the game.\r\n9 {Game 1: bob vs alice : Black resigns. W 7.5 B 0.0}"
    "\r\n1 7\r\n\r\n1 5\r\n";
// The acknowledgement of our request to bob.
inline const char kRequesting[] = "9 Requesting match in 40 min with bob as White.\r\n\r\n1 5\r\n";

#endif  // TESTS_HARNESS_SERVER_TEXTS_H_

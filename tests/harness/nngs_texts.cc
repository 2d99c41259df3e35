/*
 * Holds the byte strings a real server sends during login, which ScriptedServer's script methods
 * send or place after an expect. Lines end in "\r\n" as on the wire, and text that depends on the
 * account is built by guestwelcome.
 */
#include "tests/harness/nngs_texts.h"

namespace nngs {

// Hex escapes run on over every hex digit, so a text after "\x01" that
// starts with a digit is a separate literal.
const std::string kGreeting =
    ">>messages/login\r\n"
    "----- Welcome to the No Name Go Server (NNGS) -----\r\n"
    "\r\n"
    "To connect as a guest, please log in with an unusual name\r\n"
    "that is probably not being used by another player.\r\n"
    "\r\n"
    "Login: ";
// Ends in IAC WILL ECHO with no newline after it, as the server sends it, so the client's read
// ends right at the prompt.
const std::string kPasswordPrompt = "\r\nPassword: \xff\xfb\x01";
const std::string kClientPasswordPrompt = "\r\n1 1\r\n\xff\xfb\x01";
const std::string kMotd =
    "\xff\xfc\x01\r\n\r\n>>messages/motd\r\n ... \r\n\r\n\r\n\r\n"
    "No Name Go Server (NNGS) version 1.1.22\r\n#> ";
const std::string kClientMotd =
    "\xff\xfc\x01"
    "1 5\r\n9 File\r\n>>messages/motd\r\n ... \r\n\r\n\r\n9 File\r\n"
    "39 No Name Go Server (NNGS) version 1.1.22\r\n1 5\r\n";
const std::string kInvalidPassword = "\xff\xfc\x01\r\n\r\nInvalid password!\r\n\r\nLogin: ";

// The account appears twice, once quoted and once plain. There is no password prompt: the text
// runs straight into the MOTD and ends in "#> ", so a guest is logged in after one line.
std::string guestwelcome(const std::string& account) {
  return "\r\n\"" + account +
         "\" is not a registered name.  You may use this name to play unrated games.\r\n"
         "(After logging in, do \"help register\" for more info on how to register.)\r\n"
         "\r\nThis is a guest account.\r\nYour account name is " +
         account +
         ".\r\n\xff\xfc\x01\r\n\r\n>>messages/motd\r\n ... >>messages/unregistered\r\n"
         " ... Enjoy your visit!\r\n\r\nNo Name Go Server (NNGS) version 1.1.22\r\n#> ";
}

const char* const kSettingLines[5] = {
    "toggle client TRUE\n", "toggle bell FALSE\n", "toggle automail FALSE\n",
    "set pin FALSE\n",      "set gin FALSE\n",
};
// Entry i answers kSettingLines[i], and scriptsettings pairs them by index. Each reply ends in "1
// 5\r\n", which stands where a first login shows "#> ".
const char* const kSettingReplies[5] = {
    "9 Set client to be True.\r\n1 5\r\n",   "9 Set bell to be False.\r\n1 5\r\n",
    "9 Set automail to be False.\r\n1 5\r\n", "9 Set pinform to be False.\r\n1 5\r\n",
    "9 Set ginform to be False\r\n1 5\r\n",  // sic: the real server has no period here
};

}  // namespace nngs

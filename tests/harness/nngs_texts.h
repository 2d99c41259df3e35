// Texts a real NNGS server (1.1.22) sends in the login, byte for byte, for
// the tests' servers.
#ifndef TESTS_HARNESS_NNGS_TEXTS_H_
#define TESTS_HARNESS_NNGS_TEXTS_H_

#include <string>

namespace nngs {

// Texts a real NNGS server (1.1.22) sends, byte for byte.
extern const std::string kGreeting;             // ends in "Login: "
extern const std::string kPasswordPrompt;       // "\r\nPassword: " IAC WILL ECHO
extern const std::string kClientPasswordPrompt; // "\r\n1 1\r\n" IAC WILL ECHO
extern const std::string kMotd;                 // first login; ends in "#> "
extern const std::string kClientMotd;           // client flag stored; has "\r\n1 5\r\n"
extern const std::string kInvalidPassword;      // "...Invalid password!...Login: "
// The answer to a guest's name (no password prompt); ends in "#> ".
std::string guestwelcome(const std::string& account);

// The five client-mode setting lines the bridge sends, and the server's
// answer to each.
extern const char* const kSettingLines[5];
extern const char* const kSettingReplies[5];

}  // namespace nngs

#endif  // TESTS_HARNESS_NNGS_TEXTS_H_

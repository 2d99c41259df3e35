/*
 * One table describes each setting: the name options and the config file use, the label for the
 * operator, its kind and bounds, its fallback and help, and a function that reaches its buffer in
 * a Settings. settingspec finds an entry by name, and settingproblem checks a text against the
 * entry's kind through numberproblem, portproblem and readrange. settingnumber, readrange and
 * nameinlist read texts that those checks have passed.
 */
#include "driver/settings.h"

#include <stdint.h>
#include <string.h>

namespace {

// The table's lambdas capture nothing, so each converts to the plain function pointer
// SettingSpec::answer. Each calls this so that N, the buffer's size, travels with its text.
template <size_t N>
AnswerRef refer(Answer<N>& answer) {
  return AnswerRef{answer.text, N, &answer.given};
}

const long kMostMinutes = 9999999;
// 86400, one day: the most either waiting limit may be.
const long kMostSeconds = 24 * 60 * 60;

// Whether the first `length` bytes of `a`, which need no terminator, equal all of `b`, ignoring
// ASCII case. With a = "bob,carol" and length 3, "BOB" matches, "bo" fails when its end comes
// early, and "bobby" fails on the last test.
bool lowercaseequal(const char* a, size_t length, const char* b) {
  for (size_t i = 0; i < length; ++i, ++b) {
    char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    char y = *b >= 'A' && *b <= 'Z' ? static_cast<char>(*b - 'A' + 'a') : *b;
    if (x != y || y == '\0')
      return false;
  }
  return *b == '\0';
}

}  // namespace

// The dialog's answers first, in its order, then the settings it never
// asks for.
const SettingSpec kSettingSpecs[] = {
    {"server", "server name", kKindText, 0, 0, "", "NAME", "NNGS server name or address",
     [](Settings& s) { return refer(s.server); }},
    {"port", "port", kKindPort, 1, 65535, "9696", "N", "server port, 1 to 65535 (default 9696)",
     [](Settings& s) { return refer(s.port); }},
    {"account", "account", kKindText, 0, 0, "", "NAME", "your account on the server",
     [](Settings& s) { return refer(s.account); }},
    {"style", "style", kKindStyle, 1, 2, "", "1|2",
     "1: the program plays Black, the bridge asks for the match;\n"
     "2: it plays White, the bridge waits to be asked",
     [](Settings& s) { return refer(s.style); }},
    {"opponent", "opponent", kKindText, 0, 0, "", "NAME",
     "whom to ask for the match (style 1; implies it)",
     [](Settings& s) { return refer(s.opponent); }},
    {"time", "time", kKindNumber, 0, kMostMinutes, "40", "N",
     "minutes on each clock (style 1, default 40)", [](Settings& s) { return refer(s.time); }},
    {"byoyomi", "byo-yomi", kKindNumber, 0, kMostMinutes, "0", "N",
     "byo-yomi minutes (style 1, default 0)", [](Settings& s) { return refer(s.byoyomi); }},
    {"com-port", "COM port number", kKindNumber, 1, kHighestComPort, "", "N",
     "the program's COM port number, from 1", [](Settings& s) { return refer(s.comport); }},
    {"games", "number of games", kKindNumber, 0, 9999999, "1", "N",
     "games to play one after another (default 1;\n0: until stopped)",
     [](Settings& s) { return refer(s.games); }},
    {"accept-from", "users", kKindNames, 0, 0, "", "NAME,...",
     "style 2: take match requests only from these\nusers (default: anyone)",
     [](Settings& s) { return refer(s.acceptfrom); }},
    {"accept-time", "time range", kKindRange, 0, kMostMinutes, "", "MIN-MAX",
     "style 2: take only requests of MIN to MAX minutes",
     [](Settings& s) { return refer(s.accepttime); }},
    {"accept-byoyomi", "byo-yomi range", kKindRange, 0, kMostMinutes, "", "MIN-MAX",
     "style 2: take only requests of MIN to MAX\nbyo-yomi minutes",
     [](Settings& s) { return refer(s.acceptbyoyomi); }},
    {"reconnect-limit", "reconnection limit", kKindNumber, 0, kMostSeconds, "600", "SECONDS",
     "how long a lost connection to the server is tried\nagain, in seconds (default 600; 0: never)",
     [](Settings& s) { return refer(s.reconnectlimit); }},
    {"adjourned-limit", "adjournment limit", kKindNumber, 0, kMostSeconds, "1800", "SECONDS",
     "how long an opponent whose connection was lost is awaited, in\nseconds (default 1800)",
     [](Settings& s) { return refer(s.adjournedlimit); }},
};
const size_t kSettingSpecCount = sizeof kSettingSpecs / sizeof kSettingSpecs[0];

// The match is exact and case-sensitive on the option name, and an unknown name gives null.
const SettingSpec* settingspec(const char* name) {
  for (const SettingSpec& spec : kSettingSpecs) {
    if (strcmp(spec.name, name) == 0)
      return &spec;
  }
  return nullptr;
}

const char* numberproblem(const char* text, long lowest, long highest) {
  static const char kNoNumber[] = "is no whole number";
  // Only plain digits pass, so an empty text, " 80", "-1" and "+5" are each no whole number.
  if (text[0] == '\0' || strspn(text, "0123456789") != strlen(text))
    return kNoNumber;
  // At most nine digits are read, so the value stays under a billion. "10000000" has eight digits
  // and falls to the highest bound instead.
  if (strlen(text) > 9)
    return "is too large";
  long value = settingnumber(text);
  if (value < lowest)
    return "is too small";
  if (value > highest)
    return "is too large";
  return nullptr;
}

const char* portproblem(const char* text) {
  return numberproblem(text, 1, 65535) == nullptr ? nullptr : "is no port number (1 to 65535)";
}

const char* settingproblem(const SettingSpec& spec, const char* text) {
  switch (spec.kind) {
    case kKindText:
      return nullptr;
    case kKindPort:
      return portproblem(text);
    case kKindNumber:
      return numberproblem(text, spec.lowest, spec.highest);
    case kKindStyle:
      return strcmp(text, "1") == 0 || strcmp(text, "2") == 0 ? nullptr : "is neither 1 nor 2";
    case kKindNames:
      // Each name between commas must be 1 to 31 bytes with no blank. The loop's ++p steps over
      // the comma, so an empty text, "bob,,carol" and "bob," each meet an empty name.
      for (const char* p = text;; ++p) {
        size_t length = strcspn(p, ",");
        if (length == 0 || length > 31 || memchr(p, ' ', length) != nullptr)
          return "is no list of user names (separated by commas, without blanks)";
        p += length;
        if (*p == '\0')
          return nullptr;
      }
    case kKindRange: {
      MinuteRange range;
      // readrange checks only the form and the digits. The table's bounds and the order are
      // checked here, so "60-10" reads but is refused.
      if (!readrange(text, &range) || range.lowest < spec.lowest ||
          range.highest > spec.highest || range.lowest > range.highest)
        return "is no range of minutes (MIN-MAX, such as 10-60)";
      return nullptr;
    }
  }
  return nullptr;
}

long settingnumber(const char* text) {
  long value = 0;
  // Reading stops at the first byte that is no digit, so "12ab" gives 12 and "" gives 0.
  for (const char* p = text; *p >= '0' && *p <= '9' && value < INT32_MAX; ++p)
    value = value * 10 + (*p - '0');
  return value;
}

bool readrange(const char* text, MinuteRange* range) {
  const char* dash = strchr(text, '-');
  // A text with no dash ("10"), nothing before it ("-60") or nothing after it ("10-") is refused.
  if (dash == nullptr || dash == text || dash[1] == '\0')
    return false;
  char low[16];
  size_t length = static_cast<size_t>(dash - text);
  if (length >= sizeof low)
    return false;
  memcpy(low, text, length);
  low[length] = '\0';
  // The high part is everything after the first dash, so "10-20-30" fails here.
  if (numberproblem(low, 0, kMostMinutes) != nullptr ||
      numberproblem(dash + 1, 0, kMostMinutes) != nullptr)
    return false;
  range->lowest = settingnumber(low);
  range->highest = settingnumber(dash + 1);
  return true;
}

bool nameinlist(const char* names, const char* name) {
  // An empty list matches nothing, and each entry is compared whole, so "bob" is not found in
  // "bobby".
  for (const char* p = names; *p != '\0';) {
    size_t length = strcspn(p, ",");
    if (lowercaseequal(p, length, name))
      return true;
    p += length;
    if (*p == ',')
      ++p;
  }
  return false;
}

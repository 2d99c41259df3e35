/*
 * Runs a single-threaded server for two-player board games that a caller drives by calling Start
 * once and then RunOnce repeatedly. Each pass polls the listening socket and every session, reads
 * complete input lines and moves each session through name, password and online states. Online
 * commands handle match offers, games, the counting stage, stored (adjourned) games, results and
 * chat. The sessions_, games_, offers_ and stored_ members are shared by all commands, and a
 * game's number is always its slot index plus one. Sessions are only marked gone or closing while
 * a pass runs, and they are erased at its end.
 */
#include "localserver/server.h"

#include <time.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <poll.h>
#include <sstream>

#include "localserver/board.h"
#include "localserver/tcp.h"

namespace localserver {

namespace {

// Splits on whitespace, so an empty or all-blank line gives an empty vector, which callers treat
// as a blank line.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

// Each char is cast to unsigned char before tolower, because passing a negative value (a byte
// above 127) to tolower is undefined.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A whole decimal number in a sane range, for the match parameters.
bool ParseNumber(const std::string& text, int low, int high, int* value) {
  // At most six digits, so std::stoi always fits the value in an int and cannot throw; "0019"
  // gives 19, while "-5" and "+5" fail the digit test.
  if (text.empty() || text.size() > 6) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *value = std::stoi(text);
  return *value >= low && *value <= high;
}

// Guest names are 1 to 10 ASCII letters or digits; for example, "ann_1" is refused because of its
// underscore.
bool ValidGuestName(const std::string& name) {
  if (name.empty() || name.size() > 10) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// The text of `line` after its first `n` words, with the space that
// follows them dropped and everything else kept as sent.
std::string RestAfterWords(const std::string& line, int n) {
  // For "tell bob  hi  there" with n = 2, the loop passes "tell" and "bob" and stops on the space
  // after "bob". The skip below lands on "hi", so the result is "hi  there" with its inner spacing
  // kept. Fewer than n words, or nothing after them, gives "".
  size_t at = 0;
  for (int i = 0; i < n; ++i) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return "";
    at = line.find_first_of(" \t", at);
    if (at == std::string::npos) return "";
  }
  at = line.find_first_not_of(" \t", at);
  return at == std::string::npos ? "" : line.substr(at);
}

// The server drops the escape byte from other users' words, so that no
// one can send terminal control sequences; the rest of them stays.
std::string WithoutEscapes(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\x1b'), text.end());
  return text;
}

// The name under which a game is stored and loaded: "white-black" in
// lower case.
std::string StoredName(const std::string& white, const std::string& black) {
  // Because both names are lowered, "Ann" and "ann" share a name, but the colours still count:
  // white Ann against black Bob is "ann-bob", and the reverse is "bob-ann".
  return Lower(white) + "-" + Lower(black);
}

// Always one decimal place: 6.5 gives "6.5" and 7 gives "7.0".
std::string FormatScore(double score) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f", score);
  return text;
}

// The settings the toggle and set commands know, with the name the reply
// uses.  The ginform reply has no period in the real server either.
struct Variable {
  // The word a user may type, matched after lowering.
  const char* word;
  // The name printed in the "Set ... to be" reply; aliases such as "pin" and "pinform" share it.
  const char* shown;
  // Whether that reply ends with a period.
  bool period;
};
// Only client, pinform and shout change session state; the other entries are acknowledged and
// nothing else.
const Variable kVariables[] = {
    {"client", "client", true},     {"bell", "bell", true},   {"automail", "automail", true},
    {"verbose", "verbose", true},   {"pin", "pinform", true}, {"pinform", "pinform", true},
    {"gin", "ginform", false},      {"ginform", "ginform", false},
    {"shout", "shout", true},
};

}  // namespace

// The start time is captured when this is called. The steady clock does not jump when the wall
// clock is reset, so game clocks and idle times stay monotonic.
std::function<int64_t()> ElapsedMs() {
  auto start = std::chrono::steady_clock::now();
  return [start] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - start)
                                    .count());
  };
}

// Seconds since the Unix epoch by the system clock; RecordResult stamps finished games with it.
std::function<int64_t()> UnixSeconds() {
  return [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count());
  };
}

// Both clocks are passed in, so whoever builds the server decides what the time is.
Server::Server(ServerOptions options, std::function<int64_t()> now_ms,
               std::function<int64_t()> unix_seconds)
    : options_(std::move(options)),
      now_ms_(std::move(now_ms)),
      unix_seconds_(std::move(unix_seconds)) {}

// Only the listening socket is closed here.
Server::~Server() { CloseSocket(listen_fd_); }

// The game log is truncated on each start. Any failure returns false with *error set, and port_ is
// given to ListenTcp to fill.
bool Server::Start(std::string* error) {
  if (!options_.game_log.empty()) {
    log_.open(options_.game_log, std::ios::out | std::ios::trunc);
    if (!log_) {
      *error = "cannot write the game log " + options_.game_log;
      return false;
    }
  }
  listen_fd_ = ListenTcp(options_.host, options_.port, &port_, error);
  return listen_fd_ >= 0;
}

// In fds, entry 0 is the listener and entry i+1 belongs to sessions_[i]. POLLOUT is asked for only
// while a session has queued output, so poll does not wake constantly for writable sockets.
void Server::RunOnce(int timeout_ms) {
  std::vector<pollfd> fds;
  fds.push_back({listen_fd_, POLLIN, 0});
  for (const auto& s : sessions_)
    fds.push_back({s->fd(), static_cast<short>(POLLIN | (s->HasOutput() ? POLLOUT : 0)), 0});
  // A timeout or a poll error leaves ready at 0 or below, and then only the clock, idle and flush
  // work below runs.
  int ready = poll(fds.data(), fds.size(), timeout_ms);
  // A clock that ran out while the server waited ends its game before a
  // move that came meanwhile is looked at.
  CheckClocks();
  // Sends whatever the first CheckClocks queued, such as a time forfeit, before any new input is
  // read.
  FlushAll();
  if (ready > 0) {
    // Sessions accepted now are appended after the ones polled.
    size_t polled = fds.size() - 1;
    for (size_t i = 0; i < polled; ++i) {
      Session& s = *sessions_[i];
      short events = fds[i + 1].revents;
      // A session can be marked gone earlier in this same pass, for example when a FlushAll inside
      // the loop fails to write to it.
      if (s.gone) continue;
      if (events & (POLLIN | POLLHUP | POLLERR)) {
        // Lines already buffered before the connection ended are still handled; Disconnect follows
        // only after them.
        bool alive = s.Read();
        std::string line;
        // Lines a client sent before quitting are not acted on.
        while (!s.gone && !s.closing && s.NextLine(&line)) {
          // Reset for each line; LogOutIdle measures from this time.
          s.last_input_ms = now_ms_();
          HandleLine(s, line);
          // Flushing after every line sends each reply, including text queued to other sessions,
          // in command order.
          FlushAll();
        }
        if (!alive) Disconnect(s);
      }
    }
    // New connections are accepted only after the existing sessions have been served.
    if (fds[0].revents & POLLIN) Accept();
  }
  // Time passing alone may end a game or a session.
  CheckClocks();
  LogOutIdle();
  FlushAll();

  // A gone session is erased at once. A closing one stays until its queued text, such as a logout
  // or kick notice, has been written. Erasing the unique_ptr destroys the session.
  sessions_.erase(std::remove_if(sessions_.begin(), sessions_.end(),
                                 [](const std::unique_ptr<Session>& s) {
                                   return s->gone || (s->closing && !s->HasOutput());
                                 }),
                  sessions_.end());
}

void Server::Accept() {
  // Accepts until AcceptTcp returns a negative value, so every pending connection is taken in one
  // pass; each one starts its idle timer and gets the greeting.
  for (;;) {
    int fd = AcceptTcp(listen_fd_);
    if (fd < 0) return;
    sessions_.push_back(std::make_unique<Session>(fd));
    sessions_.back()->last_input_ms = now_ms_();
    sessions_.back()->Queue(Greeting());
  }
}

// A failed write disconnects the session. Leave may then queue departure notices to others, and
// these go out in a later flush.
void Server::FlushAll() {
  for (const auto& s : sessions_) {
    if (s->gone) continue;
    if (!s->Flush()) Disconnect(*s);
  }
}

// The session's login state alone picks which handler reads the line.
void Server::HandleLine(Session& s, const std::string& line) {
  switch (s.state) {
    case Session::State::kName:
      HandleName(s, line);
      break;
    case Session::State::kPassword:
      HandlePassword(s, line);
      break;
    case Session::State::kOnline:
      HandleCommand(s, line);
      break;
  }
}

// Only the first word counts. An account name is checked first and goes to the password prompt
// even if that account is online. An online guest name is then refused, and a new guest name is
// validated last.
void Server::HandleName(Session& s, const std::string& line) {
  std::vector<std::string> words = Words(line);
  if (words.empty()) {
    s.Queue(LoginPrompt());
    return;
  }
  const std::string& name = words[0];
  if (Account* account = FindAccount(name)) {
    // A session already logged in as this account is thrown out once the
    // password is right.
    s.name = name;
    s.state = Session::State::kPassword;
    s.Queue(PasswordPrompt(account->client));
    return;
  }
  if (FindOnline(name)) {
    s.Queue(LoginRefused("Sorry, " + name + " is already logged in."));
    return;
  }
  if (!ValidGuestName(name)) {
    s.Queue(LoginRefused("Sorry, names may have at most 10 letters and digits."));
    return;
  }
  s.name = name;
  // A guest is never registered and starts with client mode off.
  s.registered = false;
  s.client = false;
  s.state = Session::State::kOnline;
  s.Queue(WelcomeGuest(name));
  // Other users are told of the arrival only after the welcome is queued.
  Arrive(s);
}

void Server::HandlePassword(Session& s, const std::string& line) {
  Account* account = FindAccount(s.name);
  // The whole line, spaces included, must equal the password exactly. On a mismatch the session
  // goes back to asking for a name.
  if (!account || line != account->password) {
    s.name.clear();
    s.state = Session::State::kName;
    s.Queue(InvalidPassword());
    return;
  }
  // One session per account: the older one is told, its game adjourned,
  // and it is closed; the new one is told in its login text.
  std::string kick_note;
  // FindOnline skips s, which is still in the password state. Once the old session is marked
  // closing, later lookups skip it too.
  if (Session* old = FindOnline(s.name)) {
    kick_note = KickNote(s.name);
    old->Queue(KickedOut(s.name));
    Leave(*old, true);
    old->closing = true;
  }
  s.registered = true;
  s.client = account->client;
  s.state = Session::State::kOnline;
  s.Queue(WelcomeRegistered(s.client, kick_note));
  Arrive(s);
}

// Commands are matched case-insensitively on the first word. "d4" alone is taken as a move, but
// "d4 x" falls through to the unknown-command reply.
void Server::HandleCommand(Session& s, const std::string& line) {
  std::vector<std::string> words = Words(line);
  if (words.empty()) {
    s.Queue("\r\n" + PromptFor(s));
    return;
  }
  std::string command = Lower(words[0]);
  Game* g = GameOf(s);
  if (command == "toggle" || command == "set") {
    CommandSet(s, words, command == "toggle");
  } else if (command == "match") {
    CommandMatch(s, words);
  } else if (command == "decline") {
    CommandDecline(s, words);
  } else if (command == "done") {
    CommandDone(s);
  } else if (command == "resign") {
    CommandResign(s);
  } else if (command == "quit" || command == "exit") {
    CommandQuit(s);
  } else if (command == "load") {
    CommandLoad(s, words);
  } else if (command == "moves") {
    CommandMoves(s);
  } else if (command == "stored") {
    CommandStored(s, words);
  } else if (command == "results" || command == "rresults") {
    CommandResults(s, words, command == "rresults");
  } else if (command == "unpause") {
    CommandUnpause(s);
  } else if (command == "tell") {
    CommandTell(s, line);
  } else if (command == "shout") {
    CommandShout(s, line);
  } else if (words.size() == 1 && (command == "pass" || LooksLikePoint(command))) {
    if (g) {
      CommandMove(s, *g, words[0]);
    } else {
      s.Queue("5 You are not playing a game.\r\n" + PromptFor(s));
    }
  } else {
    // The unknown command is echoed back as the user typed it.
    s.Queue("5 " + words[0] + ": Unknown command.\r\n" + PromptFor(s));
  }
}

void Server::CommandSet(Session& s, const std::vector<std::string>& words, bool toggle) {
  // A toggle needs at least a variable name, and set also needs a value.
  if (words.size() < 2 || (!toggle && words.size() < 3)) {
    s.Queue(std::string("5 Usage: ") + (toggle ? "toggle <variable> [value]" : "set <variable> <value>") +
            "\r\n" + PromptFor(s));
    return;
  }
  const Variable* variable = nullptr;
  for (const Variable& v : kVariables)
    if (Lower(words[1]) == v.word) variable = &v;
  if (!variable) {
    s.Queue("5 No such variable \"" + words[1] + "\".\r\n" + PromptFor(s));
    return;
  }
  bool value;
  if (words.size() >= 3) {
    std::string v = Lower(words[2]);
    if (v == "true" || v == "1" || v == "on") {
      value = true;
    } else if (v == "false" || v == "0" || v == "off") {
      value = false;
    } else {
      s.Queue("5 Bad value \"" + words[2] + "\" for " + variable->shown + ".\r\n" + PromptFor(s));
      return;
    }
  } else {
    // A toggle without a value flips the setting.
    std::string shown = variable->shown;
    value = shown == "client" ? !s.client
            : shown == "pinform" ? !s.pin
            : shown == "shout" ? !s.shout
                               : true;
  }
  std::string shown = variable->shown;
  if (shown == "client") {
    s.client = value;
    // For a registered user, the client setting is also written to the account, so the next
    // login's password prompt uses it.
    if (s.registered)
      if (Account* account = FindAccount(s.name)) account->client = value;
  } else if (shown == "pinform") {
    s.pin = value;
  } else if (shown == "shout") {
    s.shout = value;
  }
  // For example, "set gin on" replies "9 Set ginform to be True" with no period.
  s.Queue(std::string("9 Set ") + variable->shown + " to be " + (value ? "True" : "False") +
          (variable->period ? "." : "") + "\r\n" + PromptFor(s));
}

void Server::CommandMatch(Session& s, const std::vector<std::string>& words) {
  Offer offer;
  int size = 0, minutes = 0, byoyomi = 0;
  // Computed only when there are six words, and no word from Words is empty, so words[2][0]
  // exists. For "match bob w 9 10 0", color is 'W', size 9, minutes 10 and byoyomi 0.
  char color = words.size() == 6 ? static_cast<char>(std::toupper(static_cast<unsigned char>(words[2][0]))) : 0;
  if (words.size() != 6 || words[2].size() != 1 || (color != 'B' && color != 'W') ||
      !ParseNumber(words[3], 2, 19, &size) || !ParseNumber(words[4], 0, 9999, &minutes) ||
      !ParseNumber(words[5], 0, 9999, &byoyomi)) {
    s.Queue("5 Usage: match <opponent> <B|W> <size 2-19> <minutes> <byoyomi minutes>\r\n" +
            PromptFor(s));
    return;
  }
  // The opponent is looked up by the exact, case-sensitive name that was typed.
  offer = Offer{s.name, words[1], color, size, minutes, byoyomi};
  Session* opponent = FindOnline(offer.to);
  if (!opponent) {
    s.Queue("5 No user named \"" + offer.to + "\" is logged in.\r\n" + PromptFor(s));
    return;
  }
  if (opponent == &s) {
    s.Queue("5 You cannot match yourself.\r\n" + PromptFor(s));
    return;
  }
  if (s.game) {
    s.Queue("5 You are already playing a game.\r\n" + PromptFor(s));
    return;
  }
  if (opponent->game) {
    s.Queue("5 " + offer.to + " is currently playing a game.\r\n" + PromptFor(s));
    return;
  }
  // A pending offer from the opponent to us decides the outcome; its terms are compared without
  // its colour.
  auto theirs = std::find_if(offers_.begin(), offers_.end(), [&](const Offer& o) {
    return o.from == offer.to && o.to == s.name;
  });
  if (theirs != offers_.end()) {
    if (theirs->size == size && theirs->minutes == minutes && theirs->byoyomi == byoyomi) {
      // An acceptance: the requester's colour wins, whatever we asked.
      Offer accepted = *theirs;
      // The opponent is passed as requester, so the colours of their offer are used; StartGame
      // also drops all offers of both players.
      StartGame(*opponent, s, accepted);
      return;
    }
    // Different terms: the pending offer is declined and ours replaces it.
    offers_.erase(theirs);
    offers_.push_back(offer);
    s.Queue("9 Declining offer from " + offer.to + " and offering new match parameters.\r\n" +
            RequestSent(offer) + "\r\n" + PromptFor(s));
    opponent->Queue(s.name + " declines your request for a match.\r\n" + PromptFor(*opponent) +
                    RequestReceived(offer) + PromptFor(*opponent));
    return;
  }
  // Repeating an offer to the same player overwrites the old one in place rather than adding a
  // second.
  auto mine = std::find_if(offers_.begin(), offers_.end(), [&](const Offer& o) {
    return o.from == s.name && o.to == offer.to;
  });
  if (mine != offers_.end()) {
    *mine = offer;
    s.Queue("9 Updating offer already made to \"" + offer.to + "\".\r\n" + RequestSent(offer) +
            "\r\n" + PromptFor(s));
    opponent->Queue("9 " + s.name + " updates the match request.\r\n" + RequestReceived(offer) +
                    PromptFor(*opponent));
    return;
  }
  // A user may have open offers to several players at once.
  offers_.push_back(offer);
  s.Queue(RequestSent(offer) + "\r\n" + PromptFor(s));
  opponent->Queue(RequestReceived(offer) + PromptFor(*opponent));
}

void Server::CommandDecline(Session& s, const std::vector<std::string>& words) {
  if (words.size() != 2) {
    s.Queue("5 Usage: decline <name>\r\n" + PromptFor(s));
    return;
  }
  const std::string& from = words[1];
  // The name must match the offer's sender exactly; the sender is told only if still online.
  auto it = std::find_if(offers_.begin(), offers_.end(),
                         [&](const Offer& o) { return o.from == from && o.to == s.name; });
  if (it == offers_.end()) {
    s.Queue("5 There are no offers from " + from + " to decline.\r\n" + PromptFor(s));
    return;
  }
  offers_.erase(it);
  s.Queue("9 You decline the match offer from " + from + ".\r\n\r\n" + PromptFor(s));
  if (Session* requester = FindOnline(from))
    requester->Queue("9 " + s.name + " declines your request for a match.\r\n" +
                     PromptFor(*requester));
}

// Reuses the lowest empty slot and grows the vector only when none is free. [g1, null, g3] gives 2
// and [g1, g2] gives 3. Numbers start at 1, so 0 in Session::game can mean no game.
int Server::FreeSlot() {
  size_t slot = 0;
  while (slot < games_.size() && games_[slot]) ++slot;
  if (slot == games_.size()) games_.emplace_back();
  return static_cast<int>(slot) + 1;
}

void Server::StartGame(Session& requester, Session& acceptor, const Offer& offer) {
  int number = FreeSlot();
  // from_color is the requester's colour: if the requester asked for 'B', the acceptor plays
  // white.
  const std::string& white = offer.from_color == 'W' ? requester.name : acceptor.name;
  const std::string& black = offer.from_color == 'B' ? requester.name : acceptor.name;
  // The game's clocks start from this time.
  int64_t now = now_ms_();
  games_[static_cast<size_t>(number - 1)] = std::make_unique<Game>(
      number, white, black, offer.size, offer.minutes, offer.byoyomi, now);
  const Game& g = *games_[static_cast<size_t>(number - 1)];
  // A new game of the same two players in the same colours takes the
  // place of their stored one.
  std::string name = StoredName(white, black);
  stored_.erase(std::remove_if(stored_.begin(), stored_.end(),
                               [&](const StoredGame& st) {
                                 return StoredName(st.white, st.black) == name;
                               }),
                stored_.end());
  // Drops every offer either player made or received, not just the accepted one.
  DropOffersOf(requester.name);
  DropOffersOf(acceptor.name);
  requester.game = acceptor.game = number;

  Log("game " + std::to_string(number) + " start white " + white + " black " + black + " size " +
      std::to_string(offer.size) + " time " + std::to_string(offer.minutes) + " byoyomi " +
      std::to_string(offer.byoyomi));
  // The header is built once and sent twice in each announcement.
  std::string header = GameHeader(number, g.side('W', now), g.side('B', now));
  // The prompts inside the announcement are forced to idle, because these texts are worded as if
  // the game did not exist yet.
  auto announce = [&](const Session& to, const Session& with) {
    std::string n = std::to_string(number);
    return "9 Match [" + n + "] with " + with.name + " in " + std::to_string(offer.minutes) +
           " accepted.\r\n" + PromptFor(to, PromptState::kIdle) + "9 Creating match [" + n +
           "] with " + with.name + ".\r\n" + PromptFor(to, PromptState::kIdle) + header + header;
  };
  // The acceptor's text ends with two prompts separated by blank lines, and the requester's text
  // ends with one.
  acceptor.Queue(announce(acceptor, requester) + "\r\n\r\n" + PromptFor(acceptor) + "\r\n" +
                 PromptFor(acceptor));
  requester.Queue(announce(requester, acceptor) + "\r\n" + PromptFor(requester));
}

void Server::CommandMove(Session& s, Game& g, const std::string& move) {
  Session* other = Opponent(s, g);
  char color = g.ColorOf(s.name);
  // In the counting stage a point marks a dead stone instead of being played. A parsed point is
  // written by PointName, and anything unparsable goes to RemoveDead as typed.
  if (g.phase() == Game::Phase::kScoring) {
    int x = 0, y = 0;
    std::string point = move;
    if (ParsePoint(move, g.size(), &x, &y)) point = PointName(x, y);
    char other_color = color == 'B' ? 'W' : 'B';
    // Read before the mark is made, because the mark voids the opponent's "done".
    bool other_was_done = g.done(other_color);
    if (Lower(move) == "pass" || !g.RemoveDead(point)) {
      s.Queue("5 Mark a stone as dead, or type 'done'.\r\n" + PromptFor(s));
      return;
    }
    Log("game " + std::to_string(g.number()) + " remove " + point);
    std::string text = "9 Removing @ " + point + "\r\n";
    s.Queue(text + PromptFor(s));
    if (other) {
      // A mark voids every "done"; the opponent who had said it is asked
      // to say it again.
      std::string again =
          other_was_done ? "9 " + s.name +
                               " was not finished removing stones.  Please type \"done\" "
                               "again.\r\n" + PromptFor(*other)
                         : "";
      other->Queue(again + text + PromptFor(*other));
    }
    return;
  }
  // A paused game refuses moves before whose turn it is gets checked.
  if (g.paused()) {
    s.Queue("5 Game clock is paused, use \"unpause\" to resume.\r\n" + PromptFor(s));
    return;
  }
  if (g.to_move() != color) {
    s.Queue("5 It is not your move.\r\n" + PromptFor(s));
    return;
  }
  // The index of the move about to be played, taken before Play raises move_count; the log and
  // MoveLine both use it.
  int number = g.move_count();
  int64_t now = now_ms_();
  Game::MoveOutcome outcome = g.Play(move, now);
  if (outcome == Game::MoveOutcome::kIllegal) {
    s.Queue("5 Your move is not valid.\r\n5 Illegal Move!\r\n" + PromptFor(s));
    return;
  }
  std::string text = "Pass";
  int x = 0, y = 0;
  // Any move that does not parse as a point is shown as "Pass".
  if (ParsePoint(move, g.size(), &x, &y)) text = PointName(x, y);
  Log("game " + std::to_string(g.number()) + " move " + std::to_string(number) + " " + color +
      " " + text);
  if (outcome == Game::MoveOutcome::kBothPassed) {
    // The second pass is not shown; both go to the counting stage.
    std::string score =
        "9 You can check your score with the score command, type 'done' when finished.\r\n";
    s.Queue(score + PromptFor(s));
    if (other) other->Queue(score + PromptFor(*other));
    return;
  }
  std::string lines = GameHeader(g.number(), g.side('W', now), g.side('B', now)) +
                      MoveLine(number, color, text) + "\r\n";
  s.Queue(lines + PromptFor(s));
  // Only the opponent gets a blank line before its prompt.
  if (other) other->Queue(lines + "\r\n" + PromptFor(*other));
}

void Server::CommandDone(Session& s) {
  Game* g = GameOf(s);
  if (!g) {
    s.Queue("5 You are not playing a game.\r\n" + PromptFor(s));
    return;
  }
  if (g->phase() != Game::Phase::kScoring) {
    s.Queue("5 Cannot type done until both sides have passed.\r\n" + PromptFor(s));
    return;
  }
  // When Done returns true the game is counted and finished at once; otherwise both players just
  // get a prompt.
  if (g->Done(g->ColorOf(s.name))) {
    FinishByCount(s, *g);
    return;
  }
  s.Queue("\r\n" + PromptFor(s));
  if (Session* other = Opponent(s, *g)) other->Queue("9 " + PromptFor(*other));
}

// Builds the whole counting report: a "22" line for each side, one numbered line for each board
// row, the "20" score line and the resignation-style ending. Everything that reads g runs before
// EndGame, which destroys the game.
void Server::FinishByCount(Session& actor, Game& g) {
  Game::Result r = g.Count(options_.komi);
  std::string komi = FormatScore(options_.komi);
  std::string text = "\r\n";
  for (char color : {'W', 'B'}) {
    Side side = g.side(color, now_ms_());
    char line[256];
    // "%3.3s" pads "NR" to " NR"; -1 and 0 are fixed fields of the line.
    std::snprintf(line, sizeof(line), "22 %s %3.3s%s %d %d %d T %s %d\r\n", side.name.c_str(),
                  "NR", " ", side.captures, side.seconds_left, -1, komi.c_str(), 0);
    text += line;
  }
  for (size_t i = 0; i < r.rows.size(); ++i) {
    char label[16];
    // The row index is right-aligned in two places, so row 3 is labelled "22  3: ".
    std::snprintf(label, sizeof(label), "22 %2d: ", static_cast<int>(i));
    text += label + r.rows[i] + "\r\n";
  }
  std::string white = g.name('W'), black = g.name('B');
  std::string w = FormatScore(r.white_score), b = FormatScore(r.black_score);
  text += "20 " + white + " (W:O): " + w + " to " + black + " (B:#): " + b + "\r\n";
  // The real server words a counted ending as a resignation of the loser.
  text += "9 " + g.name(r.loser) + " has resigned the game.\r\n";
  text += "9 {Game " + std::to_string(g.number()) + ": " + white + " vs " + black + " : " +
          ColorWord(r.loser) + " resigns. W " + w + " B " + b + "}\r\n";
  char winner = r.loser == 'B' ? 'W' : 'B';
  // With white 70.5, black 64.0 and loser 'B', the margin is 6.5 and the log reads "W+6.5".
  double margin = r.loser == 'B' ? r.white_score - r.black_score : r.black_score - r.white_score;
  Log("game " + std::to_string(g.number()) + " result " + winner + "+" + FormatScore(margin) +
      " (W " + w + " B " + b + ")");
  RecordResult(g, winner, FinishedGame::How::kCount, margin);
  Session* other = Opponent(actor, g);
  actor.Queue(text + PromptFor(actor) + "\r\n" + PromptFor(actor, PromptState::kIdle) + "\r\n" +
              PromptFor(actor, PromptState::kIdle));
  if (other)
    other->Queue(text + PromptFor(*other) + "\r\n" + PromptFor(*other, PromptState::kIdle));
  EndGame(g);
}

// The resigner is always the loser; when White resigns, the log reads "B+Resign".
void Server::CommandResign(Session& s) {
  Game* g = GameOf(s);
  if (!g) {
    s.Queue("5 You are not playing a game.\r\n" + PromptFor(s));
    return;
  }
  char color = g->ColorOf(s.name);
  std::string text = "9 " + s.name + " has resigned the game.\r\n9 {Game " +
                     std::to_string(g->number()) + ": " + g->name('W') + " vs " + g->name('B') +
                     " : " + ColorWord(color) + " resigns.}\r\n";
  Log("game " + std::to_string(g->number()) + " result " + (color == 'B' ? "W" : "B") +
      "+Resign");
  RecordResult(*g, color == 'B' ? 'W' : 'B', FinishedGame::How::kResign, 0);
  Session* other = Opponent(s, *g);
  s.Queue(text + PromptFor(s) + "\r\n" + PromptFor(s, PromptState::kIdle) + "\r\n" +
          PromptFor(s, PromptState::kIdle));
  if (other) other->Queue(text + PromptFor(*other) + "\r\n" + PromptFor(*other, PromptState::kIdle));
  // Comes last because EndGame frees the slot that *g lives in.
  EndGame(*g);
}

void Server::CommandQuit(Session& s) {
  // The game is adjourned without telling the quitter, offers are dropped and departures
  // announced. Closing stops further lines from being handled and lets the session be erased once
  // the logout text is sent.
  Leave(s, false);
  s.Queue(Logout());
  s.closing = true;
}

void Server::CommandLoad(Session& s, const std::vector<std::string>& words) {
  // Only exactly one argument with a dash that is neither first nor last passes; in "load ann-bob"
  // the dash is at 3.
  size_t dash = words.size() == 2 ? words[1].find('-') : std::string::npos;
  if (dash == std::string::npos || dash == 0 || dash + 1 == words[1].size()) {
    // The stock server crashes on this; ours says how it is used.
    s.Queue("5 Usage: load <white>-<black>\r\n" + PromptFor(s));
    return;
  }
  std::string white_name = Lower(words[1].substr(0, dash));
  // With stock_load_fault set, the black part starts at the dash itself, so "ann-bob" gives
  // "-bob".
  std::string black_name = Lower(words[1].substr(options_.stock_load_fault ? dash : dash + 1));
  // These lookups compare lowered names, so the players' case in "load" does not matter.
  Session* white = FindOnlineLogin(white_name);
  Session* black = FindOnlineLogin(black_name);
  // The checks and their order are the real server's: the loader must be
  // one of the two, then White is looked at before Black.
  if (&s != white && &s != black) {
    s.Queue("5 You cannot load someone else's game.  Try \"look\" to see the game.\r\n" +
            PromptFor(s));
    return;
  }
  if (!white) {
    s.Queue("5 " + white_name + " is not logged in.\r\n" + PromptFor(s));
    return;
  }
  if (white->game) {
    s.Queue("5 " + white->name + " is currently playing a game.\r\n" + PromptFor(s));
    return;
  }
  if (!black) {
    s.Queue("5 No player named " + black_name + " is logged in.\r\n" + PromptFor(s));
    return;
  }
  if (black->game) {
    s.Queue("5 " + black->name + " is currently playing a game.\r\n" + PromptFor(s));
    return;
  }
  // Built from the sessions' own names, which StoredName lowers as well.
  std::string name = StoredName(white->name, black->name);
  auto it = std::find_if(stored_.begin(), stored_.end(), [&](const StoredGame& st) {
    return StoredName(st.white, st.black) == name;
  });
  if (it == stored_.end()) {
    s.Queue("5 There is no stored game " + white->name + " vs. " + black->name + "\r\n\r\n" +
            PromptFor(s));
    return;
  }
  // Copied before erase, because erase invalidates the iterator.
  StoredGame stored = *it;
  stored_.erase(it);
  int number = FreeSlot();
  int64_t now = now_ms_();
  games_[static_cast<size_t>(number - 1)] = Game::Resume(number, stored, now);
  Game& g = *games_[static_cast<size_t>(number - 1)];
  DropOffersOf(white->name);
  DropOffersOf(black->name);
  white->game = black->game = number;
  Log("game " + std::to_string(number) + " resumed white " + g.name('W') + " black " +
      g.name('B') + " size " + std::to_string(g.size()) + " time " +
      std::to_string(g.minutes()) + " byoyomi " + std::to_string(g.byoyomi()) + " moves " +
      std::to_string(g.move_count()));

  // A clock too low to go on pauses the game at once; each player is told
  // in its own words, the loader before its prompt, the other after its
  // board, as the real server does.
  int below = options_.pause_below_seconds;
  // Both clocks are read as of the resume time.
  int white_left = g.side('W', now).seconds_left, black_left = g.side('B', now).seconds_left;
  std::string note_white, note_black;
  // A limit of 0 or below turns the check off. With a limit of 30, white at 12 and black at 200,
  // White reads "You have only 12" and Black reads "White has only 12".
  if (below > 0 && white_left < below && black_left < below) {
    note_white = note_black =
        "9 Both players have less than " + std::to_string(below) + " seconds left.\r\n";
  } else if (below > 0 && white_left < below) {
    note_white = "9 You have only " + std::to_string(white_left) + " seconds left.\r\n";
    note_black = "9 White has only " + std::to_string(white_left) + " seconds left.\r\n";
  } else if (below > 0 && black_left < below) {
    note_white = "9 Black has only " + std::to_string(black_left) + " seconds left.\r\n";
    note_black = "9 You have only " + std::to_string(black_left) + " seconds left.\r\n";
  }
  // The game is paused only when one of the notes was written.
  if (!note_white.empty()) {
    g.Pause(now);
    const char kPaused[] = "9 Game clock paused. Use \"unpause\" to resume.\r\n";
    note_white += kPaused;
    note_black += kPaused;
  }

  // The game as it stands: the header once and the last move only.
  int last = g.move_count() - 1;
  std::string board = GameHeader(number, g.side('W', now), g.side('B', now)) +
                      MoveLine(last, last % 2 ? 'W' : 'B', g.moves().back()) + "\r\n";
  // The loader is always one of the two players, as the first check above ensures.
  Session& other = &s == white ? *black : *white;
  const std::string& note_loader = &s == white ? note_white : note_black;
  const std::string& note_other = &s == white ? note_black : note_white;
  other.Queue("9 " + s.name + " has restored your old game.\r\n9 " + s.name +
              " has restarted your game.\r\n" + board + PromptFor(other) + note_other);
  s.Queue(board + "\r\n" + PromptFor(s) + note_loader + "\r\n" + PromptFor(s));
}

// Lists every move from index 0, with Black on even indexes and White on odd ones.
void Server::CommandMoves(Session& s) {
  Game* g = GameOf(s);
  if (!g) {
    s.Queue("5 You are neither playing nor observing a game.\r\n" + PromptFor(s));
    return;
  }
  int64_t now = now_ms_();
  std::string text = GameHeader(g->number(), g->side('W', now), g->side('B', now));
  const std::vector<std::string>& moves = g->moves();
  for (size_t i = 0; i < moves.size(); ++i)
    text += MoveLine(static_cast<int>(i), i % 2 ? 'W' : 'B', moves[i]);
  s.Queue(text + PromptFor(s));
}

void Server::CommandStored(Session& s, const std::vector<std::string>& words) {
  // Defaults to the caller's own name; names are compared in lower case, and the list is sorted by
  // stored name such as "ann-bob".
  std::string name = words.size() >= 2 ? words[1] : s.name;
  std::vector<std::string> games;
  for (const StoredGame& st : stored_)
    if (Lower(st.white) == Lower(name) || Lower(st.black) == Lower(name))
      games.push_back(StoredName(st.white, st.black));
  std::sort(games.begin(), games.end());
  s.Queue(StoredList(name, games) + "\r\n" + PromptFor(s));
}

void Server::CommandResults(Session& s, const std::vector<std::string>& words, bool own_file) {
  // The checks are the real server's, and so are their silent answers: a
  // guest's "rresults", or a name it cannot find, gets the prompt after
  // a blank line and nothing else.
  if (own_file && !s.registered) {
    s.Queue("\r\n" + PromptFor(s));
    return;
  }
  std::string whom = Lower(s.name);
  if (words.size() >= 2) {
    whom = Lower(words[1]);
    if (!KnownPlayer(whom)) {
      s.Queue("\r\n" + PromptFor(s));
      return;
    }
  }
  // Of may return null, and then only the prompt is sent.
  const std::vector<std::string>* file = nullptr;
  if (own_file) {
    // A player's own file is shown only for a name that belongs to an account.
    if (Registered(whom)) file = results_.Of(whom);
  } else if (whom == Lower(s.name)) {
    // "results" with one's own name, or none, shows the server's file.
    file = results_.All();
  } else if (!s.registered) {
    s.Queue("5 There is no player by that name.\r\n" + PromptFor(s));
    return;
  } else {
    file = results_.Of(whom);
  }
  // No blank line before the prompt, whether a file was shown or not.
  s.Queue((file ? ResultListing(s.client, *file) : "") + PromptFor(s));
}

void Server::CommandUnpause(Session& s) {
  Game* g = GameOf(s);
  if (!g) {
    s.Queue("5 You are not playing a game.\r\n" + PromptFor(s));
    return;
  }
  if (!g->paused()) {
    s.Queue("5 Game is not paused.\r\n" + PromptFor(s));
    return;
  }
  g->Unpause(now_ms_());
  const std::string text = "9 Game clock resumed.\r\n";
  s.Queue(text + PromptFor(s));
  if (Session* other = Opponent(s, *g)) other->Queue(text + PromptFor(*other));
}

// The text is what follows the first two words, with escape bytes stripped. A line with fewer than
// three words, or whose text is empty once stripped, gets the usage reply.
void Server::CommandTell(Session& s, const std::string& line) {
  std::vector<std::string> words = Words(line);
  std::string text = WithoutEscapes(RestAfterWords(line, 2));
  if (words.size() < 3 || text.empty()) {
    s.Queue("5 Usage: tell <user> <text>\r\n" + PromptFor(s));
    return;
  }
  // The recipient is matched by exact name; the sender's confirmation is only a blank line and a
  // prompt.
  Session* to = FindOnline(words[1]);
  if (!to) {
    s.Queue("5 No user named \"" + words[1] + "\" is logged in.\r\n" + PromptFor(s));
    return;
  }
  to->Queue(TellLine(s.name, text) + PromptFor(*to));
  s.Queue("\r\n" + PromptFor(s));
}

void Server::CommandShout(Session& s, const std::string& line) {
  std::string text = WithoutEscapes(RestAfterWords(line, 1));
  if (text.empty()) {
    s.Queue("5 Usage: shout <text>\r\n" + PromptFor(s));
    return;
  }
  // Goes only to other online sessions that have shout turned on and are neither gone nor closing.
  for (const auto& other : sessions_) {
    if (other.get() == &s || !other->shout || other->gone || other->closing ||
        other->state != Session::State::kOnline)
      continue;
    other->Queue(ShoutLine(s.name, text) + PromptFor(*other));
  }
  s.Queue("\r\n" + PromptFor(s));
}

// Does nothing when the leaver has no game. The opponent is always told if online, and the leaver
// only when tell_leaver is true. EndGame then frees the slot and clears both players' game
// numbers.
void Server::Adjourn(Session& leaver, bool tell_leaver) {
  Game* g = GameOf(leaver);
  if (!g) return;
  std::string n = std::to_string(g->number());
  // Only a game of 3 moves or more is kept; it replaces an older stored
  // game of the same two players in the same colours.
  StoredGame stored = g->Store(now_ms_());
  std::string name = StoredName(stored.white, stored.black);
  if (stored.moves.size() >= 3) {
    stored_.erase(std::remove_if(stored_.begin(), stored_.end(),
                                 [&](const StoredGame& st) {
                                   return StoredName(st.white, st.black) == name;
                                 }),
                  stored_.end());
    stored_.push_back(stored);
    Log("game " + n + " adjourned " + std::to_string(stored.moves.size()) + " moves stored");
  } else {
    Log("game " + n + " adjourned " + std::to_string(g->move_count()) + " moves not stored");
  }
  std::string lines = AdjournedLines(g->number(), g->name('W'), g->name('B'));
  // Both null entries are skipped, so each recipient is told at most once.
  for (Session* to : {Opponent(leaver, *g), tell_leaver ? &leaver : nullptr}) {
    if (to) to->Queue(lines + PromptFor(*to) + "\r\n" + PromptFor(*to, PromptState::kIdle));
  }
  EndGame(*g);
}

// Only sessions with pin set hear of arrivals and, in Leave, of departures.
void Server::Arrive(Session& s) {
  for (const auto& other : sessions_) {
    if (other.get() == &s || !other->pin || other->gone || other->closing ||
        other->state != Session::State::kOnline)
      continue;
    other->Queue(ArrivalNotice(s.name) + PromptFor(*other));
  }
}

void Server::Leave(Session& s, bool tell_leaver) {
  // Must come first, because Adjourn finds the game through s.game, which EndGame then clears.
  Adjourn(s, tell_leaver);
  DropOffersOf(s.name);
  for (const auto& other : sessions_) {
    if (other.get() == &s || !other->pin || other->gone || other->closing ||
        other->state != Session::State::kOnline)
      continue;
    other->Queue(DepartureNotice(s.name) + PromptFor(*other));
  }
}

void Server::LogOutIdle() {
  // Zero or a negative value turns idle logout off; a value of 600 means 600000 ms without a line,
  // and 1000LL keeps the product from overflowing an int.
  if (options_.idle_logout_seconds <= 0) return;
  int64_t now = now_ms_();
  for (const auto& s : sessions_) {
    // Only a player who is not in a game is logged out, as by "quit".
    if (s->gone || s->closing || s->state != Session::State::kOnline || s->game) continue;
    if (now - s->last_input_ms >= options_.idle_logout_seconds * 1000LL) CommandQuit(*s);
  }
}

// The result's last flag is true only when both names, lowered, belong to accounts.
void Server::RecordResult(const Game& g, char winner, FinishedGame::How how, double margin) {
  FinishedGame finished;
  finished.white = g.name('W');
  finished.black = g.name('B');
  finished.winner = winner;
  finished.how = how;
  finished.margin = margin;
  finished.size = g.size();
  finished.komi = options_.komi;
  finished.unix_seconds = unix_seconds_();
  results_.Record(finished, Registered(Lower(finished.white)) && Registered(Lower(finished.black)));
}

void Server::CheckClocks() {
  int64_t now = now_ms_();
  // EndGame inside this loop only resets a slot and never resizes games_, so the loop stays valid.
  for (const auto& slot : games_) {
    Game* g = slot.get();
    // Without byo-yomi the main time is all a player has; a game with
    // byo-yomi (not modelled) or untimed (0 minutes) never ends on time.
    if (!g || g->phase() != Game::Phase::kPlaying || g->paused() || g->minutes() == 0 ||
        g->byoyomi() != 0)
      continue;
    // Only the side to move is checked.
    char loser = g->to_move();
    if (g->side(loser, now).seconds_left > 0) continue;
    char winner = loser == 'B' ? 'W' : 'B';
    std::string text = "9 {Game " + std::to_string(g->number()) + ": " + g->name('W') + " vs " +
                       g->name('B') + " : " + ColorWord(loser) + " forfeits on time.}\r\n";
    Log("game " + std::to_string(g->number()) + " result " + winner + "+Time");
    RecordResult(*g, winner, FinishedGame::How::kTime, 0);
    for (char color : {'W', 'B'}) {
      Session* player = FindOnline(g->name(color));
      // A player is told only if still online and still in this very game.
      if (player && player->game == g->number())
        player->Queue(text + PromptFor(*player) + "\r\n" + PromptFor(*player, PromptState::kIdle));
    }
    EndGame(*g);
  }
}

// Every session playing this game number is cleared, then the slot is freed; any reference to g is
// invalid afterwards.
void Server::EndGame(Game& g) {
  for (const auto& s : sessions_)
    if (s->game == g.number()) s->game = 0;
  games_[static_cast<size_t>(g.number() - 1)].reset();
}

void Server::Disconnect(Session& s) {
  // Safe to call twice. A closing session has already left through quit or a kick, so Leave is not
  // repeated for it.
  if (s.gone) return;
  if (s.state == Session::State::kOnline && !s.closing) Leave(s, false);
  s.gone = true;
}

// The prompt follows the session's game phase: idle with no game, scoring while counting, and
// playing otherwise.
std::string Server::PromptFor(const Session& s) const {
  const Game* g = s.game ? games_[static_cast<size_t>(s.game - 1)].get() : nullptr;
  if (!g) return PromptFor(s, PromptState::kIdle);
  return PromptFor(s, g->phase() == Game::Phase::kScoring ? PromptState::kScoring
                                                           : PromptState::kPlaying);
}

std::string Server::PromptFor(const Session& s, PromptState state) const {
  return Prompt(s.client, state);
}

// Exact, case-sensitive match against the configured accounts.
Account* Server::FindAccount(const std::string& name) {
  for (Account& a : options_.accounts)
    if (a.name == name) return &a;
  return nullptr;
}

// Expects a lowered login and compares it with each online session's lowered name.
Session* Server::FindOnlineLogin(const std::string& login) {
  for (const auto& s : sessions_)
    if (s->state == Session::State::kOnline && !s->gone && !s->closing && Lower(s->name) == login)
      return s.get();
  return nullptr;
}

bool Server::KnownPlayer(const std::string& login) {
  return FindOnlineLogin(login) != nullptr || Registered(login);
}

// Expects a lowered login, like FindOnlineLogin.
bool Server::Registered(const std::string& login) {
  for (const Account& a : options_.accounts)
    if (Lower(a.name) == login) return true;
  return false;
}

// Exact name match, limited to online sessions that are neither gone nor closing.
Session* Server::FindOnline(const std::string& name) {
  for (const auto& s : sessions_)
    if (s->state == Session::State::kOnline && !s->gone && !s->closing && s->name == name)
      return s.get();
  return nullptr;
}

// A game number of 0 gives null; any other number n is slot n - 1.
Game* Server::GameOf(const Session& s) {
  return s.game ? games_[static_cast<size_t>(s.game - 1)].get() : nullptr;
}

Session* Server::Opponent(const Session& s, const Game& g) {
  char color = g.ColorOf(s.name);
  // Returns null when the other player is not online.
  return FindOnline(g.name(color == 'B' ? 'W' : 'B'));
}

// Removes offers in both directions, the ones the player made and the ones they received.
void Server::DropOffersOf(const std::string& name) {
  offers_.erase(std::remove_if(offers_.begin(), offers_.end(),
                               [&](const Offer& o) { return o.from == name || o.to == name; }),
                offers_.end());
}

void Server::Log(const std::string& line) {
  // Without an open game log this does nothing.
  if (!log_.is_open()) return;
  log_ << line;
  if (options_.game_log_times) {
    // Wall-clock time, so that a measurement can set the server's events
    // beside those of other processes.
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    // Written in microseconds: tv_sec 1 and tv_nsec 500000 give "@1000500".
    log_ << " @" << (now.tv_sec * 1000000LL + now.tv_nsec / 1000);
  }
  log_ << '\n';
  // Flushed after every line, so another process reading the log sees each event at once.
  log_.flush();
}

}  // namespace localserver

#include "server/reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "server/interpreter.h"

namespace {

const std::string kRequesting = "9 Requesting match in 40 min with bob as White.\r\n\r\n1 5\r\n";
const std::string kStart =
    "9 Match [1] with bob in 40 accepted.\r\n1 5\r\n9 Creating match [1] with bob.\r\n1 5\r\n"
    "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n"
    "15 Game 1 I: bob (0 2400 -1) vs alice (0 2400 -1)\r\n\r\n1 6\r\n";
const std::string kEcho =
    "15 Game 1 I: bob (0 2400 -1) vs alice (0 2398 -1)\r\n15   0(B): D4\r\n\r\n1 6\r\n";
const std::string kAnswer =
    "15 Game 1 I: bob (0 2399 -1) vs alice (0 2398 -1)\r\n15   1(W): Q16\r\n\r\n1 6\r\n";
const std::string kScore =
    "9 You can check your score with the score command, type 'done' when finished.\r\n1 7\r\n";
const std::string kRequest =
    "9 Match [19x19] in 40 minutes requested with bob as Black.\r\n"
    "9 Use <match bob W 19 40 0> or <decline bob> to respond.\r\n1 5\r\n";

// Everything the reader hands on for `pieces` given one after another,
// draining after each; `release` lets the held lines go at the end, as a
// pause of the server does.
std::vector<std::string> frame(const std::vector<std::string>& pieces, bool release = false,
                               bool inputprompts = false) {
  ServerReader reader;
  reader.inputprompts(inputprompts);
  std::vector<std::string> messages;
  char message[ServerReader::kBlockSize + 1];
  for (const std::string& piece : pieces) {
    EXPECT_EQ(piece.size(), reader.append(piece.data(), piece.size()));
    while (reader.next(message, sizeof message))
      messages.push_back(message);
  }
  if (release) {
    reader.release();
    while (reader.next(message, sizeof message))
      messages.push_back(message);
    EXPECT_FALSE(reader.holdinglines());
  }
  return messages;
}

using Messages = std::vector<std::string>;

TEST(ServerReaderTest, MessagesThatArriveTogetherAreSeparated) {
  const std::vector<Messages> cases = {
      {kRequesting, kStart},  // our request acknowledged and accepted at once
      {kEcho, kAnswer},       // our move's echo and the opponent's answer
      {kAnswer, kScore},      // a pass's echo and the counting stage
      {kScore, "9 Removing @ C3\r\n1 7\r\n"},
      {"\r\n1 5\r\n", kRequest},  // a request is no start: it ends at its "1 5"
      {kStart, "\r\n1 6\r\n", kEcho},
      {"9 1 7\r\n", "\r\n22 bob ...\r\n9 {Game 1: bob vs alice : Black resigns.}\r\n1 7\r\n"},
      {"9 bob was not finished removing stones.  Please type \"done\" again.\r\n1 7\r\n",
       "9 Removing @ C3\r\n1 7\r\n"},
  };
  for (const Messages& messages : cases) {
    std::string piece;
    for (const std::string& m : messages)
      piece += m;
    EXPECT_EQ(messages, frame({piece})) << piece;
  }
}

// A message cut anywhere goes on only once its prompt line is in; the
// start of a game only with the prompt of the game in play.
TEST(ServerReaderTest, CutMessagesAreJoined) {
  for (const std::string& message : {kRequest, kStart, kEcho, kScore}) {
    for (size_t cut = 1; cut < message.size(); ++cut) {
      Messages expected{message};
      EXPECT_EQ(Messages{}, frame({message.substr(0, cut)})) << cut;
      EXPECT_EQ(expected, frame({message.substr(0, cut), message.substr(cut)}))
          << message.substr(0, cut);
    }
  }
}

// Complete lines without a prompt go on when the server pauses (release);
// a line without its end never does, however long the pause (no timer
// cuts a line), nor do the lines before it (its message is still coming).
TEST(ServerReaderTest, OnlyCompleteLinesAreReleased) {
  EXPECT_EQ(Messages{}, frame({"no prompt at all\r\n"}));
  EXPECT_EQ(Messages{"no prompt at all\r\n"}, frame({"no prompt at all\r\n"}, true));
  EXPECT_EQ(Messages{}, frame({"no line end"}, true));
  // Whole messages before it go on at once; the line still coming waits,
  // and so do the lines before it.
  EXPECT_EQ(Messages{kEcho}, frame({kEcho + "15 Game 1 I: bob (0 2399 -1) vs"}, true));
  EXPECT_EQ(Messages{kEcho}, frame({kEcho + "9 A line.\r\n15   1(W):"}, true));
  std::string request = kRequest.substr(0, kRequest.find("<decline"));
  EXPECT_EQ(Messages{}, frame({request}, true));
  // At the end of the stream the lines go, and a line the end cut is
  // dropped.
  ServerReader ended;
  std::string cut = "9 A line.\r\n15   1(W): Q1";
  ended.append(cut.data(), cut.size());
  ended.end();
  char message[ServerReader::kBlockSize + 1];
  ASSERT_TRUE(ended.next(message, sizeof message));
  EXPECT_STREQ("9 A line.\r\n", message);
  EXPECT_EQ(0u, ended.held());
  // Stalled anywhere in a move line, released at every byte: the move
  // goes on only whole, once its line is in.
  for (size_t cut = 1; cut < kAnswer.size(); ++cut) {
    ServerReader reader;
    char message[ServerReader::kBlockSize + 1];
    reader.append(kAnswer.data(), cut);
    reader.release();
    std::string got;
    while (reader.next(message, sizeof message))
      got += message;
    reader.append(kAnswer.data() + cut, kAnswer.size() - cut);
    while (reader.next(message, sizeof message))
      got += message;
    EXPECT_EQ(kAnswer, got) << cut;
    EXPECT_EQ(std::string::npos, got.find("(W): Q1\r")) << cut;
  }
}

// The start of a game whose prompts have come, but not yet the one of the
// game in play, waits for the rest of it: it is no text without a prompt.
TEST(ServerReaderTest, StartOfAGameIsNotReleasedInPieces) {
  size_t header = kStart.find("15 Game");
  ServerReader reader;
  reader.append(kStart.data(), header);
  EXPECT_FALSE(reader.holdinglines());
  char message[ServerReader::kBlockSize + 1];
  EXPECT_FALSE(reader.next(message, sizeof message));
  reader.append(kStart.data() + header, kStart.size() - header);
  ASSERT_TRUE(reader.next(message, sizeof message));
  EXPECT_EQ(kStart, message);
}

// In the login, the server's prompts for input end their message without
// a line end, cut anywhere; elsewhere they are lines still coming.
TEST(ServerReaderTest, PromptsForInputEndTheLoginsMessages) {
  const std::string prompts[] = {
      "\r\nPassword: \xff\xfb\x01",
      "\xff\xfc\x01\r\n\r\n>>messages/motd\r\nNo Name Go Server (NNGS) version 1.1.22\r\n#> ",
      ">>messages/login\r\n----- Welcome -----\r\n\r\nLogin: ",
  };
  for (const std::string& prompt : prompts) {
    EXPECT_EQ(Messages{}, frame({prompt}));
    for (size_t cut = 1; cut < prompt.size(); ++cut) {
      Messages got = frame({prompt.substr(0, cut), prompt.substr(cut)}, false, true);
      // Whole once its blank has come; telnet's bytes right behind it in
      // the same piece belong to it.
      bool blankcut = prompt[cut - 1] == ' ' && cut + 3 == prompt.size();
      ASSERT_EQ(1u, got.size()) << prompt << " cut at " << cut;
      EXPECT_EQ(blankcut ? prompt.substr(0, cut) : prompt, got.back()) << cut;
    }
  }
  // The client-mode answer to the password: its first "1 5" comes behind
  // telnet's bytes and is no prompt line; the message runs to the last.
  const std::string clientmotd = "\xff\xfc\x01" "1 5\r\n9 File\r\n39 NNGS 1.1.22\r\n1 5\r\n";
  EXPECT_EQ(Messages{clientmotd}, frame({clientmotd}, false, true));
}

// A NUL byte in the text is dropped, not taken for its end.
TEST(ServerReaderTest, NulBytesAreDropped) {
  std::string withnul = kAnswer;
  withnul.insert(10, 1, '\0');
  EXPECT_EQ(Messages{kAnswer}, frame({withnul}));
}

// A message longer than a block goes on in blocks cut at line ends; a
// line longer than a block is cut.
TEST(ServerReaderTest, LongMessagesGoOnInBlocks) {
  std::string moves = "15 Game 2 I: bob (0 2395 -1) vs alice (0 2393 -1)\r\n";
  for (int i = 0; i < 114; ++i)
    moves += "15 " + std::to_string(i) + "(" + (i % 2 ? "W" : "B") + "): D4\r\n";
  moves += "1 6\r\n";
  std::vector<std::string> pieces;
  for (size_t at = 0; at < moves.size(); at += 1023)
    pieces.push_back(moves.substr(at, 1023));
  Messages blocks = frame(pieces);
  ASSERT_GE(blocks.size(), 2u);
  std::string joined;
  for (const std::string& block : blocks) {
    EXPECT_LE(block.size(), ServerReader::kBlockSize);
    EXPECT_EQ('\n', block.back());
    joined += block;
  }
  EXPECT_EQ(moves, joined);

  // A list that fills a block exactly, a line still coming at its end:
  // the block ends at the last line end, and the line goes on whole.
  std::string list;
  for (int i = 0; list.size() < ServerReader::kBlockSize; ++i)
    list += "15 " + std::to_string(i) + "(" + (i % 2 ? "W" : "B") + "): Q13\r\n";
  std::string full = list.substr(0, ServerReader::kBlockSize);
  Messages filled = frame({full, list.substr(full.size()) + "1 6\r\n"});
  ASSERT_GE(filled.size(), 2u);
  EXPECT_EQ('\n', filled[0].back());
  EXPECT_EQ(list + "1 6\r\n", filled[0] + filled[1]);

  std::string longline(3000, 'x');
  Messages cut = frame({longline.substr(0, 1023), longline.substr(1023, 1023),
                        longline.substr(2046) + "\r\n1 5\r\n"});
  ASSERT_EQ(3u, cut.size());
  EXPECT_EQ(1023u, cut[0].size());
  EXPECT_EQ(longline + "\r\n1 5\r\n", cut[0] + cut[1] + cut[2]);
}

// The server's text of a whole game as alice (Black) gets it, message by
// message, with text the bridge has nothing to do with in between.
const std::vector<std::string> kGame = {
    "\r\n1 5\r\n",
    kRequesting,
    kStart,
    kEcho,
    kAnswer,
    "\r\n24 *dave*: 9 bob declines your request for a match.\r\n1 6\r\n",
    "15 Game 1 I: bob (0 2399 -1) vs alice (0 2397 -1)\r\n15   2(B): Q4\r\n\r\n1 6\r\n",
    "5 Your move is not valid.\r\n5 Illegal Move!\r\n1 6\r\n",
    "15 Game 1 I: bob (0 2398 -1) vs alice (0 2397 -1)\r\n15   3(W): Pass\r\n\r\n1 6\r\n",
    kScore,
    "9 Removing @ C3\r\n1 7\r\n",
    "\r\n1 7\r\n",
    "9 1 7\r\n",
    "9 bob was not finished removing stones.  Please type \"done\" again.\r\n1 7\r\n",
    "\r\n22 bob  NR  1 2398 -1 T 6.5 0\r\n22 alice  NR  0 2396 -1 T 6.5 0\r\n"
    "22  0: 3333333333333333333\r\n22  1: 3333333333333333333\r\n"
    "20 bob (W:O): 7.5 to alice (B:#): 0.0\r\n9 alice has resigned the game.\r\n"
    "9 {Game 1: bob vs alice : Black resigns. W 7.5 B 0.0}\r\n1 7\r\n",
    "\r\n1 5\r\n",
    kRequest,
};

// Other users' tells and shouts that hold every server text the bridge
// acts on: never read as the server's own, however the text is cut.
std::vector<std::string> chatter() {
  const char* texts[] = {
      "9 Match [19x19] in 40 minutes requested with dave as Black.",
      "9 Use <match dave W 19 40 0> or <decline dave> to respond.",
      "9 Match [1] with bob in 40 accepted.",
      "15 Game 1 I: bob (0 2399 -1) vs alice (0 2398 -1)",
      "15   1(W): Q16",
      "9 You can check your score with the score command, type 'done' when finished.",
      "9 Removing @ C3",
      "9 bob was not finished removing stones.  Please type \"done\" again.",
      "9 alice has resigned the game.",
      "9 {Game 1: bob vs alice : Black resigns. W 7.5 B 0.0}",
      "9 {Game 1: bob vs alice : has adjourned.}",
      "9 bob declines your request for a match.",
      "bob declines your request for a match.",
      "21 {bob [ NR ] has connected.}",
      "5 It is not your move.",
  };
  std::vector<std::string> messages;
  for (const char* text : texts) {
    messages.push_back(std::string("\r\n24 *dave*: ") + text + "\r\n1 6\r\n");
    messages.push_back(std::string("\r\n21 dave -->> ") + text + "\r\n1 6\r\n");
  }
  return messages;
}

// What the relay loop learns from one message.
std::string summary(const std::string& message) {
  ServerMessage parsed;
  int result = parsemessage(message.c_str(), &parsed);
  std::string s = std::to_string(result);
  for (int i = 0; i < parsed.movecount; ++i)
    s += " move " + std::to_string(parsed.moves[i].number) + parsed.moves[i].color +
         parsed.moves[i].text;
  if (parsed.hasheader)
    s += " header " + std::string(parsed.header.whitename) + "-" + parsed.header.blackname;
  if (result == kMessageRequest)
    s += " request " + std::string(parsed.request.replyname) + parsed.request.offeredcolor;
  if (result == kMessageResignation)
    s += " resigner " + std::string(parsed.resigner);
  if (parsed.hasend)
    s += " end " + std::string(parsed.end.words);
  if (result == kMessageError)
    s += " error " + std::string(parsed.error);
  return s;
}

// Property: cut the game's text at random bytes and merge neighbouring
// pieces at random; the interpreter must learn exactly what it learns from
// the whole messages.
TEST(ServerReaderTest, AnyCuttingGivesTheSameMessages) {
  std::string text;
  std::vector<std::string> expected;
  std::vector<std::string> game = kGame;
  std::vector<std::string> words = chatter();
  // Other users' words between the game's messages.
  for (size_t i = 0; i < words.size(); ++i)
    game.insert(game.begin() + static_cast<std::ptrdiff_t>(1 + i * game.size() / words.size()),
                words[i]);
  for (const std::string& message : game) {
    text += message;
    expected.push_back(summary(message));
    bool otheruser = message.find("*dave*") != std::string::npos ||
                     message.find("dave -->>") != std::string::npos;
    if (otheruser) {
      EXPECT_EQ("11", summary(message)) << message;
    }
  }
  std::mt19937 random(20261213);
  for (int round = 0; round < 2000; ++round) {
    // Each byte boundary is a cut with a probability that varies by
    // round: from a piece per byte to a few large pieces.
    std::uniform_real_distribution<double> share(0.0, 1.0);
    double cutchance = round % 10 == 0 ? 1.0 : share(random) * share(random);
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
      piece += c;
      if (piece.size() == ServerReader::kBlockSize || share(random) < cutchance) {
        pieces.push_back(piece);
        piece.clear();
      }
    }
    if (!piece.empty())
      pieces.push_back(piece);
    std::vector<std::string> got;
    for (const std::string& message : frame(pieces, true))
      got.push_back(summary(message));
    ASSERT_EQ(expected, got) << "round " << round << ", " << pieces.size() << " pieces";
  }
}

}  // namespace

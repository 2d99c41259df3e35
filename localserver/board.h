// The Go board of the local server: stones, captures, the ko and suicide
// rules, the removal of dead chains and the territory count at the end.
// Points are (x, y) with x the column (0 = A, the letter I is skipped) and
// y the row counted from the bottom (0 = row 1), as the move texts read.
#ifndef LOCALSERVER_BOARD_H_
#define LOCALSERVER_BOARD_H_

#include <string>
#include <vector>

namespace localserver {

enum class Stone { kEmpty, kBlack, kWhite };

Stone Opponent(Stone color);

enum class PlayResult { kOk, kOffBoard, kOccupied, kSuicide, kKo };

// Ownership of one point after the count, with the digits the server's
// end-of-game board ("22" lines) uses for it.
enum class PointOwner : char {
  kBlackStone = '0',
  kWhiteStone = '1',
  kNeutral = '3',
  kWhiteTerritory = '4',
  kBlackTerritory = '5',
};

class Board {
 public:
  explicit Board(int size);

  int size() const { return size_; }
  Stone At(int x, int y) const;

  // Places a stone of `color` and removes the opponent's chains left
  // without liberties.  Suicide is refused, as the server refuses it, and
  // so is the immediate retaking of a single-stone ko.  On kOk,
  // `*captured` (if given) gets the number of stones taken.
  PlayResult Play(Stone color, int x, int y, int* captured);

  // A pass only lifts the ko ban.
  void Pass() { ko_x_ = ko_y_ = -1; }

  // Removes the whole chain at (x, y), as a stone marked dead at the end
  // of the game does.  Returns the number of stones removed (0 on an
  // empty or off-board point).
  int RemoveChain(int x, int y);

  // Territory count: an empty region that touches stones of one colour
  // only belongs to that colour.  Fills `owners` (if given) row by row
  // from (0, 0) with size*size entries.
  void CountTerritory(int* black, int* white, std::vector<PointOwner>* owners) const;

 private:
  bool OnBoard(int x, int y) const;
  int Index(int x, int y) const { return y * size_ + x; }
  // Collects the chain through `start` and returns its number of distinct
  // liberties.
  int Chain(int start, std::vector<int>* stones) const;
  void Neighbours(int point, std::vector<int>* out) const;

  int size_;
  std::vector<Stone> points_;
  int ko_x_ = -1;
  int ko_y_ = -1;
};

// Reads a move text such as "D4" or "q16" (either case) into (x, y) for a
// board of `size`.  False for anything that does not name a point of the
// board, including the column I.
bool ParsePoint(const std::string& text, int size, int* x, int* y);

// "D4" for (3, 3).
std::string PointName(int x, int y);

// True for a text that has the shape of a point name (a letter followed by
// one or two digits), whether or not it lies on the board.
bool LooksLikePoint(const std::string& text);

}  // namespace localserver

#endif  // LOCALSERVER_BOARD_H_

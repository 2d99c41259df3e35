/*
 * Implements the local server's Go board as a row-major vector of stones, with the point index y *
 * size + x. Play places a stone and removes opponent chains left without liberties. It refuses
 * suicide and sets or clears a one-point ko ban that the next Play checks. Chain and Neighbours
 * are the shared flood-fill helpers behind captures, dead-chain removal and CountTerritory. The
 * free functions convert between move texts and (x, y) through the same I-less column string.
 */
#include "localserver/board.h"

#include <cctype>

namespace localserver {

namespace {

// Column letters of the server's move texts: A to T without I.
const char kColumns[] = "ABCDEFGHJKLMNOPQRST";

}  // namespace

// Any value other than black or white, that is kEmpty, maps to kEmpty.
Stone Opponent(Stone color) {
  if (color == Stone::kBlack) return Stone::kWhite;
  if (color == Stone::kWhite) return Stone::kBlack;
  return Stone::kEmpty;
}

// Every point starts empty, with size * size entries in row-major order.
Board::Board(int size) : size_(size), points_(static_cast<size_t>(size * size), Stone::kEmpty) {}

bool Board::OnBoard(int x, int y) const {
  return x >= 0 && y >= 0 && x < size_ && y < size_;
}

Stone Board::At(int x, int y) const {
  return OnBoard(x, y) ? points_[Index(x, y)] : Stone::kEmpty;
}

// The x checks stop a left or right step from wrapping into the next row. On a 5x5 board, point 5
// is (0, 1), so it gets no neighbour 4.
void Board::Neighbours(int point, std::vector<int>* out) const {
  out->clear();
  int x = point % size_;
  int y = point / size_;
  if (x > 0) out->push_back(point - 1);
  if (x + 1 < size_) out->push_back(point + 1);
  if (y > 0) out->push_back(point - size_);
  if (y + 1 < size_) out->push_back(point + size_);
}

// Breadth-first search that uses `stones` itself as the queue. The `liberty` flags count an empty
// point shared by several stones only once, so two adjacent stones with one common empty neighbour
// and nothing else have 1 liberty.
int Board::Chain(int start, std::vector<int>* stones) const {
  Stone color = points_[start];
  std::vector<bool> seen(points_.size(), false);
  std::vector<bool> liberty(points_.size(), false);
  std::vector<int> next;
  int liberties = 0;
  stones->clear();
  stones->push_back(start);
  seen[start] = true;
  // The size is re-read on every pass because the loop appends to the vector it walks.
  for (size_t i = 0; i < stones->size(); ++i) {
    Neighbours((*stones)[i], &next);
    for (int n : next) {
      if (points_[n] == Stone::kEmpty) {
        if (!liberty[n]) {
          liberty[n] = true;
          ++liberties;
        }
      } else if (points_[n] == color && !seen[n]) {
        seen[n] = true;
        stones->push_back(n);
      }
    }
  }
  return liberties;
}

// The order of steps matters: opponent chains are removed before the new stone's own liberties are
// counted. Because of that, a move with no liberties that captures is legal and returns kOk.
PlayResult Board::Play(Stone color, int x, int y, int* captured) {
  if (!OnBoard(x, y)) return PlayResult::kOffBoard;
  int point = Index(x, y);
  if (points_[point] != Stone::kEmpty) return PlayResult::kOccupied;
  // Only the one banned point is refused. The ban is cleared by the next legal Play, by Pass and
  // by RemoveChain.
  if (x == ko_x_ && y == ko_y_) return PlayResult::kKo;

  points_[point] = color;
  std::vector<int> next, chain;
  std::vector<int> taken;
  Neighbours(point, &next);
  for (int n : next) {
    if (points_[n] != Opponent(color)) continue;
    // A chain next to the new stone on several sides is emptied on the first side; its later sides
    // are then kEmpty and skipped, so no stone is counted twice.
    if (Chain(n, &chain) > 0) continue;
    for (int s : chain) {
      points_[s] = Stone::kEmpty;
      taken.push_back(s);
    }
  }
  // Counted after the removals, so the points freed by captures count as liberties.
  int own_liberties = Chain(point, &chain);
  if (own_liberties == 0) {
    // Nothing was taken, or the stone would have a liberty: a suicide.
    points_[point] = Stone::kEmpty;
    return PlayResult::kSuicide;
  }
  // A lone stone that took a lone stone and now sits in atari could be
  // retaken at once, repeating the position: ban that point for one move.
  if (taken.size() == 1 && chain.size() == 1 && own_liberties == 1) {
    // The banned point is where the single captured stone stood. On a 5x5 board, taken[0] = 12
    // gives (2, 2).
    ko_x_ = taken[0] % size_;
    ko_y_ = taken[0] / size_;
  } else {
    // Any other legal move lifts the ban, so it lasts exactly one move.
    ko_x_ = ko_y_ = -1;
  }
  // `captured` is written only on kOk; the early returns leave it untouched.
  if (captured) *captured = static_cast<int>(taken.size());
  return PlayResult::kOk;
}

// Also clears the ko ban, since removing stones changes the position.
int Board::RemoveChain(int x, int y) {
  if (!OnBoard(x, y) || points_[Index(x, y)] == Stone::kEmpty) return 0;
  std::vector<int> chain;
  Chain(Index(x, y), &chain);
  for (int s : chain) points_[s] = Stone::kEmpty;
  ko_x_ = ko_y_ = -1;
  return static_cast<int>(chain.size());
}

// Counts only empty points as territory; stones get their own owner codes but are not added to
// either total. An empty region that borders no stones, as on an empty board, or borders both
// colours stays neutral and adds nothing.
void Board::CountTerritory(int* black, int* white, std::vector<PointOwner>* owners) const {
  std::vector<PointOwner> owner(points_.size(), PointOwner::kNeutral);
  std::vector<bool> seen(points_.size(), false);
  std::vector<int> region, next;
  *black = 0;
  *white = 0;
  for (size_t start = 0; start < points_.size(); ++start) {
    // Stone points are marked before the skip below, so they are never flooded as regions.
    if (points_[start] == Stone::kBlack) owner[start] = PointOwner::kBlackStone;
    if (points_[start] == Stone::kWhite) owner[start] = PointOwner::kWhiteStone;
    if (points_[start] != Stone::kEmpty || seen[start]) continue;
    // Flood the empty region and note which colours border it.
    bool touches_black = false, touches_white = false;
    region.assign(1, static_cast<int>(start));
    seen[start] = true;
    for (size_t i = 0; i < region.size(); ++i) {
      Neighbours(region[i], &next);
      for (int n : next) {
        if (points_[n] == Stone::kBlack) touches_black = true;
        if (points_[n] == Stone::kWhite) touches_white = true;
        if (points_[n] == Stone::kEmpty && !seen[n]) {
          seen[n] = true;
          region.push_back(n);
        }
      }
    }
    PointOwner o = PointOwner::kNeutral;
    // Example: a region bordered only by black stones, say three points, adds 3 to *black and
    // marks each of them kBlackTerritory.
    if (touches_black && !touches_white) {
      o = PointOwner::kBlackTerritory;
      *black += static_cast<int>(region.size());
    } else if (touches_white && !touches_black) {
      o = PointOwner::kWhiteTerritory;
      *white += static_cast<int>(region.size());
    }
    for (int p : region) owner[p] = o;
  }
  // The whole vector is copied, so the caller gets exactly size * size entries.
  if (owners) *owners = owner;
}

// Checks only the shape: one letter, then one or two digits. Whether the point is on the board is
// left to ParsePoint.
bool LooksLikePoint(const std::string& text) {
  if (text.size() < 2 || text.size() > 3) return false;
  if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  for (size_t i = 1; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// "I" is not in kColumns, so its column stays -1 and the text is refused. Example: "j1" becomes
// 'J' at index 8 with row 1, giving (8, 0).
bool ParsePoint(const std::string& text, int size, int* x, int* y) {
  if (!LooksLikePoint(text)) return false;
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  int column = -1;
  for (int i = 0; kColumns[i] != '\0'; ++i)
    if (kColumns[i] == letter) column = i;
  // Safe to call stoi here: LooksLikePoint has allowed at most two digits.
  int row = std::stoi(text.substr(1));
  // The size limits the column too: on a 9x9 board "K9" has index 9 and is refused, while "J9" is
  // accepted.
  if (column < 0 || column >= size || row < 1 || row > size) return false;
  *x = column;
  *y = row - 1;
  return true;
}

// Only x is range-checked, against 19 columns; y is printed as y + 1 whatever its value. Example:
// (3, 3) gives "D4".
std::string PointName(int x, int y) {
  if (x < 0 || x >= 19) return "?";
  return kColumns[x] + std::to_string(y + 1);
}

}  // namespace localserver

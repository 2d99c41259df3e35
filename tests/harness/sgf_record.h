// Reading back a Go program's own SGF record, to referee the moves a test
// relayed to it.
#ifndef TESTS_HARNESS_SGF_RECORD_H_
#define TESTS_HARNESS_SGF_RECORD_H_

#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

struct SgfMove {
  char color;  // 'B' or 'W'
  int x, y;    // (0, 0) = pass
  bool operator==(const SgfMove& o) const { return color == o.color && x == o.x && y == o.y; }
};

inline std::ostream& operator<<(std::ostream& out, const SgfMove& m) {
  return out << m.color << "(" << m.x << "," << m.y << ")";
}

// The moves of an SGF record.  SGF letters count from the top left, so
// the column letter gives x and the row letter gives y directly, as the
// link library counts them.
inline std::vector<SgfMove> sgfmoves(const std::string& sgf) {
  std::vector<SgfMove> moves;
  std::regex node(";([BW])\\[([a-s]{2}|tt|)\\]");
  for (auto it = std::sregex_iterator(sgf.begin(), sgf.end(), node); it != std::sregex_iterator();
       ++it) {
    std::string at = (*it)[2];
    char color = (*it)[1].str()[0];
    if (at.empty() || at == "tt")
      moves.push_back({color, 0, 0});
    else
      moves.push_back({color, at[0] - 'a' + 1, at[1] - 'a' + 1});
  }
  return moves;
}

// The whole of a file; empty when it cannot be read (yet).
inline std::string readwholefile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

#endif  // TESTS_HARNESS_SGF_RECORD_H_

/*
 * Runs Ring beside a std::deque of the same bound through a fixed pseudo-random series of pushes,
 * pops and removals, and compares size, fullness and contents after every step.
 */
#include "vrdcom/ring.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

template <typename T, size_t N>
std::vector<T> contents(Ring<T, N> ring) {
  std::vector<T> items;
  for (; !ring.empty(); ring.popfront())
    items.push_back(ring.front());
  return items;
}

// Against std::deque as the model, through many turns of the ring so that
// every operation meets the wrap-around.
TEST(Ring, BehavesLikeABoundedDeque) {
  Ring<int, 5> ring;
  std::deque<int> model;
  unsigned state = 7;
  for (int step = 0; step < 2000; ++step) {
    state = state * 1103515245 + 12345;
    // Ops 0 and 1 both push at the back. A pop drawn while the model is empty matches no branch
    // and goes straight to the checks.
    int op = (state >> 16) % 5;
    if (op <= 1) {
      bool fits = model.size() < 5;
      EXPECT_EQ(ring.pushback(step), fits);
      if (fits)
        model.push_back(step);
    } else if (op == 2) {
      bool fits = model.size() < 5;
      EXPECT_EQ(ring.pushfront(step), fits);
      if (fits)
        model.push_front(step);
    } else if (op == 3 && !model.empty()) {
      EXPECT_EQ(ring.front(), model.front());
      ring.popfront();
      model.pop_front();
    } else if (op == 4) {
      ring.removeif([](int v) { return v % 3 == 0; });
      for (auto it = model.begin(); it != model.end();)
        it = *it % 3 == 0 ? model.erase(it) : it + 1;
    }
    ASSERT_EQ(ring.size(), model.size()) << step;
    ASSERT_EQ(ring.full(), model.size() == 5) << step;
    ASSERT_EQ(contents(ring), std::vector<int>(model.begin(), model.end())) << step;
  }
  ring.clear();
  EXPECT_TRUE(ring.empty());
  EXPECT_TRUE(ring.pushback(1));
  EXPECT_EQ(contents(ring), std::vector<int>{1});
}

}  // namespace

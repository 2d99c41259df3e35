// The keyboard check's logic, fed keys as a console keyboard gives them.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <deque>

#include "platform/console.h"

namespace {

// Keys that become waiting at given times on a virtual clock, which moves
// only when the check pauses.
class FedKeys : public platform::KeyCodeSource {
 public:
  struct Key {
    long long at;  // the virtual time at which it is typed
    int code;
  };
  explicit FedKeys(std::deque<Key> keys) : keys_(keys) {}

  bool keywaiting() override { return !keys_.empty() && keys_.front().at <= now_; }
  int readkeycode() override {
    int code = keys_.front().code;
    keys_.pop_front();
    ++codesread_;
    return code;
  }
  bool stopped() override { return stopat_ >= 0 && now_ >= stopat_; }
  void pause(int ms) override {
    EXPECT_GT(ms, 0) << "a pause of nothing would spin";
    now_ += ms;
  }
  long long nowms() override { return now_; }

  long long now_ = 1000;
  long long stopat_ = -1;
  int codesread_ = 0;
  std::deque<Key> keys_;
};

TEST(KeyboardCheck, TakesEscapeOrAnyKeyThatIsWaiting) {
  struct Case {
    int code;
    int key;
  } cases[] = {{platform::kKeyEscape, 27}, {'a', 'a'}, {'\r', '\r'}, {0xFF, 0xFF}};
  for (const Case& c : cases) {
    FedKeys keys({{1000, c.code}});
    EXPECT_EQ(c.key, platform::checkkeyboard(&keys, 0)) << c.code;
    EXPECT_EQ(1000, keys.now_) << "a waiting key is taken without waiting";
  }
}

// A function or arrow key comes as a prefix and a scan code; the scan code
// is never a key of its own, even one that reads as Escape.
TEST(KeyboardCheck, ExtendedKeysAreOneKeyAndNeverEscape) {
  for (int prefix : {platform::kPrefixCode, platform::kExtendedPrefixCode}) {
    for (int scan : {72, 80, platform::kKeyEscape}) {
      FedKeys keys({{1000, prefix}, {1000, scan}, {1000, platform::kKeyEscape}});
      int key = platform::checkkeyboard(&keys, 0);
      EXPECT_EQ(platform::kExtendedKey + scan, key) << prefix << " " << scan;
      EXPECT_NE(platform::kKeyEscape, key);
      EXPECT_EQ(2, keys.codesread_);
      EXPECT_EQ(platform::kKeyEscape, platform::checkkeyboard(&keys, 0));
    }
  }
}

TEST(KeyboardCheck, WaitsUpToItsTimeForAKey) {
  FedKeys early({{1005, platform::kKeyEscape}});
  EXPECT_EQ(platform::kKeyEscape, platform::checkkeyboard(&early, 20));
  EXPECT_EQ(1005, early.now_);

  FedKeys late({{1030, platform::kKeyEscape}});
  EXPECT_EQ(-1, platform::checkkeyboard(&late, 20));
  EXPECT_EQ(1020, late.now_) << "the wait ends at its time";
  EXPECT_EQ(1u, late.keys_.size()) << "the key stays for a later check";

  FedKeys none({});
  EXPECT_EQ(-1, platform::checkkeyboard(&none, 0));
  EXPECT_EQ(1000, none.now_) << "a wait of 0 only looks";
  EXPECT_EQ(-1, platform::checkkeyboard(&none, -5));
  EXPECT_EQ(1000, none.now_);
}

TEST(KeyboardCheck, AStopEndsTheWaitAndLeavesTheKeys) {
  FedKeys keys({{1050, platform::kKeyEscape}});
  keys.stopat_ = 1010;
  EXPECT_EQ(-1, platform::checkkeyboard(&keys, 100));
  EXPECT_EQ(1010, keys.now_);
  EXPECT_EQ(0, keys.codesread_);

  FedKeys waiting({{1000, platform::kKeyEscape}});
  waiting.stopat_ = 1000;
  EXPECT_EQ(-1, platform::checkkeyboard(&waiting, 0)) << "a stop wins over a waiting key";
}

}  // namespace

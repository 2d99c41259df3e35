// Runs four times, with LD_LIBRARY_PATH pointing at the test double of
// vrdcom, at a build of it that lacks newgame, at our own vrdcom, and at
// nothing (see tests/CMakeLists.txt).
#include "link/linklibrary.h"
#include "link/programlink.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

TEST(LinkLibraryFound, EntryPointsAreCallable) {
  char log[] = "/tmp/linklibrary_testXXXXXX";
  int fd = mkstemp(log);
  ASSERT_GE(fd, 0);
  close(fd);
  setenv("FAKE_VRDCOM_LOG", log, 1);
  setenv("FAKE_VRDCOM_MOVES", "3,4", 1);

  LinkLibrary link;
  char reason[256];
  ASSERT_EQ(kLinkLoaded, loadlinklibrary(&link, reason, sizeof reason));
  // Like any other library, the double lacks our extension: the bridge
  // must then poll, as before.
  EXPECT_EQ(nullptr, link.checkcom);
  EXPECT_EQ(1, link.initcom(3));
  EXPECT_EQ(1, link.newgame(2));
  int32_t x = 0, y = 0;
  EXPECT_EQ(1, link.receivexy(&x, &y));
  EXPECT_EQ(3, x);
  EXPECT_EQ(4, y);
  EXPECT_EQ(0, link.receivexy(&x, &y));
  EXPECT_EQ(1, link.sendxy(16, 4));
  link.closecom();
  releaselinklibrary(&link);
  EXPECT_EQ(nullptr, link.handle);

  std::ifstream in(log);
  std::stringstream calls;
  calls << in.rdbuf();
  EXPECT_EQ("initcom 3\nnewgame 2\nreceivexy 3 4\nsendxy 16 4\nclosecom\n", calls.str());
  unlink(log);
}

TEST(LinkLibraryOurs, OffersTheLineCheck) {
  LinkLibrary link;
  char reason[256];
  ASSERT_EQ(kLinkLoaded, loadlinklibrary(&link, reason, sizeof reason));
  ASSERT_NE(nullptr, link.checkcom);
  LibraryLink program(link);
  int64_t line = 0;
  int32_t waitms = 0;
  EXPECT_EQ(kLineGone, program.checkline(&line, &waitms));  // no port open
  EXPECT_EQ(-1, line);
  EXPECT_EQ(-1, waitms);
  releaselinklibrary(&link);
  EXPECT_EQ(nullptr, link.checkcom);
}

// Loading prints nothing: the caller tells the operator.
TEST(LinkLibraryWithoutNewgame, IsReleasedAgain) {
  LinkLibrary link;
  char reason[256] = "";
  testing::internal::CaptureStdout();
  EXPECT_EQ(kLinkEntryMissing, loadlinklibrary(&link, reason, sizeof reason));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_EQ(nullptr, link.handle);
}

TEST(LinkLibraryMissing, GivesTheLoadersReason) {
  LinkLibrary link;
  char reason[256] = "";
  testing::internal::CaptureStdout();
  EXPECT_EQ(kLinkNotLoadable, loadlinklibrary(&link, reason, sizeof reason));
  EXPECT_EQ("", testing::internal::GetCapturedStdout());
  EXPECT_NE(nullptr, strstr(reason, "libvrdcom.so")) << reason;
}

}  // namespace

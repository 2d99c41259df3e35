/*
 * Exercises the POSIX serial port: device names from COM numbers and the environment, baud
 * parsing, open failures and their messages, the raw settings open puts on a terminal and their
 * return on close, and bytes crossing both ways unchanged. The fixture gives each test a fresh
 * pseudo-terminal; the port opens the slave by its name, and the test reads and writes the master
 * as the far end of the line.
 */
#include "vrdcom/serialport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace {

// A device the user may not open: the message names the group that may,
// and how to join it.  Run as a user who is not in that group (here the
// tests run as root, who may open anything, so a child takes another
// user's identity).
TEST(SerialPortOpen, PermissionDeniedNamesTheGroup) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root, to open the device as another user";
  // mkdtemp fills in the XXXXXX in place and makes the folder private, so it is opened up for the
  // unprivileged child to reach the device inside.
  char folder[] = "/tmp/serialpermXXXXXX";
  ASSERT_NE(nullptr, mkdtemp(folder));
  chmod(folder, 0755);
  std::string device = std::string(folder) + "/ttyS9";
  // With mode 0660 and group 20, a child that is neither the owner nor in that group is refused
  // with EACCES, the case that gets the advice.
  int fd = open(device.c_str(), O_CREAT | O_WRONLY, 0660);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_EQ(0, chown(device.c_str(), 0, 20));  // root:dialout, as a serial port is
  int channel[2];
  ASSERT_EQ(0, pipe(channel));
  pid_t child = fork();
  // The child drops its supplementary groups, takes another identity, tries the open and sends the
  // message back through the pipe. Its exit status is 0 when the open failed, 1 when it succeeded,
  // and 2 or 3 when a step before or after it failed.
  if (child == 0) {
    close(channel[0]);
    char error[512] = "";
    if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
      _exit(2);
    SerialPort port;
    bool opened = port.open(device.c_str(), kDefaultBaud, error, sizeof error);
    if (write(channel[1], error, strlen(error)) < 0)
      _exit(3);
    _exit(opened ? 1 : 0);
  }
  close(channel[1]);
  char error[512] = "";
  ssize_t n = read(channel[0], error, sizeof error - 1);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // The device and folder are removed before any assertion, because a failing ASSERT returns at
  // once and would leave them in /tmp.
  unlink(device.c_str());
  rmdir(folder);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(0, WEXITSTATUS(status));
  ASSERT_GT(n, 0);
  struct group* dialout = getgrgid(20);
  // Group 20's name as the system gives it, since permissionadvice names the device's group.
  std::string name = dialout != nullptr ? dialout->gr_name : "dialout";
  EXPECT_EQ("cannot open " + device + ": Permission denied. The device belongs to the group " +
                name + ": join it with \"sudo usermod -aG " + name + " $USER\" and log in again",
            std::string(error, static_cast<size_t>(n)));
}

TEST(ComDevice, NumberMapsToTheSystemsSerialPortUnlessOverridden) {
  unsetenv("VRDCOM_COM1");
  unsetenv("VRDCOM_COM3");
  // COM4 then maps to /dev/ttyS3, the same as when unset.
  setenv("VRDCOM_COM4", "", 1);  // empty: as if unset
  setenv("VRDCOM_COM5", "/dev/ttyUSB0", 1);
  struct Case {
    int comport;
    const char* device;  // nullptr: no device
  } cases[] = {
      {1, "/dev/ttyS0"}, {3, "/dev/ttyS2"},   {4, "/dev/ttyS3"},
      {5, "/dev/ttyUSB0"}, {0, nullptr}, {-2, nullptr},
  };
  for (const Case& c : cases) {
    char path[64] = "untouched";
    bool found = comdevice(c.comport, path, sizeof path);
    EXPECT_EQ(found, c.device != nullptr) << c.comport;
    if (c.device != nullptr) {
      EXPECT_STREQ(path, c.device) << c.comport;
    }
  }
  // A path longer than the caller's buffer is refused, never cut short.
  setenv("VRDCOM_COM5", std::string(100, 'x').c_str(), 1);
  char path[64];
  EXPECT_FALSE(comdevice(5, path, sizeof path));
  unsetenv("VRDCOM_COM4");
  unsetenv("VRDCOM_COM5");
}

TEST(Baud, OnlySpeedsTheSystemKnows) {
  struct Case {
    const char* text;
    int baud;  // 0: refused
  } cases[] = {
      {"2400", 2400}, {"9600", 9600}, {"115200", 115200}, {"50", 50},
      {"12345", 0},   {"0", 0},       {"", 0},            {"fast", 0},
      {"9600 ", 0},   {" 9600", 0},   {"-9600", 0},       {"99999999999999999999", 0},
  };
  // Spaces on either side, a sign and a number past the range of long are all refused: parsebaud
  // wants a digit first and nothing after the number. 12345 is a whole number but no termios
  // speed.
  for (const Case& c : cases) {
    int baud = -1;
    EXPECT_EQ(parsebaud(c.text, &baud), c.baud != 0) << c.text;
    if (c.baud != 0) {
      EXPECT_EQ(baud, c.baud) << c.text;
    }
  }
  // A null text is refused before the baud pointer is used, so both may be null here.
  EXPECT_FALSE(parsebaud(nullptr, nullptr));
}

// A pseudo-terminal with the system's default (cooked) settings.
class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[128];
    // openpty writes the slave's path into name. The port opens that path as its own descriptor on
    // the same terminal.
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    path_ = name;
    // The settings before the port touches them, for the close test to compare against.
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  int master_ = -1, slave_ = -1;
  std::string path_;
  termios before_;
};

TEST_F(SerialPortTest, OpensRawEightNOneAndRestoresOnClose) {
  SerialPort port;
  char error[256] = "";
  ASSERT_TRUE(port.open(path_.c_str(), 9600, error, sizeof error)) << error;
  termios tio;
  // Reading through slave_ shows what the port set, since both descriptors refer to one terminal.
  ASSERT_EQ(tcgetattr(slave_, &tio), 0);
  EXPECT_EQ(tio.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
  EXPECT_EQ(tio.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B9600));
  // close restores with TCSANOW, so the old settings are in place when it returns.
  port.close();
  ASSERT_EQ(tcgetattr(slave_, &tio), 0);
  EXPECT_EQ(tio.c_lflag, before_.c_lflag);
  EXPECT_EQ(tio.c_iflag, before_.c_iflag);
  EXPECT_EQ(tio.c_oflag, before_.c_oflag);
  EXPECT_EQ(tio.c_cflag, before_.c_cflag);
  EXPECT_EQ(cfgetospeed(&tio), cfgetospeed(&before_));
}

TEST_F(SerialPortTest, BytesPassUnchangedBothWays) {
  SerialPort port;
  char error[256];
  ASSERT_TRUE(port.open(path_.c_str(), kDefaultBaud, error, sizeof error)) << error;
  // Line ends, XON/XOFF and the interrupt key must all pass as plain bytes.
  const uint8_t bytes[] = {0x0D, 0x0A, 0x11, 0x13, 0x03, 0x7F, 0x00, 0xFF};
  ASSERT_TRUE(port.write(bytes, sizeof bytes));
  uint8_t got[16];
  size_t n = 0;
  // The master may get the bytes in pieces, so it reads until all eight have come, waiting up to
  // five seconds for each piece.
  while (n < sizeof bytes) {
    pollfd pfd = {master_, POLLIN, 0};
    ASSERT_GT(poll(&pfd, 1, 5000), 0);
    ssize_t r = read(master_, got + n, sizeof got - n);
    ASSERT_GT(r, 0);
    n += static_cast<size_t>(r);
  }
  EXPECT_EQ(std::string(got, got + n), std::string(bytes, bytes + sizeof bytes));

  uint8_t in[16];
  // With a zero time-out, read returns 0 at once when no byte is waiting.
  EXPECT_EQ(port.read(in, sizeof in, 0), 0);  // nothing yet
  ASSERT_EQ(write(master_, bytes, sizeof bytes), static_cast<ssize_t>(sizeof bytes));
  n = 0;
  // At most 100 reads of up to 100 ms each. A read returning -1 fails the test at once instead of
  // looping.
  for (int tries = 0; n < sizeof bytes && tries < 100; ++tries) {
    int r = port.read(in + n, static_cast<int>(sizeof in - n), 100);
    ASSERT_GE(r, 0);
    n += static_cast<size_t>(r);
  }
  EXPECT_EQ(std::string(in, in + n), std::string(bytes, bytes + sizeof bytes));
}

TEST(SerialPortOpen, FailuresSayWhy) {
  struct Case {
    const char* path;
    int baud;
    const char* says;
  } cases[] = {
      {"/nonexistent/ttyS0", 2400, "cannot open /nonexistent/ttyS0"},
      {"/dev/null", 2400, "/dev/null is not a serial port"},
      {"/dev/null", 12345, "12345 baud"},
  };
  for (const Case& c : cases) {
    SerialPort port;
    char error[256] = "";
    // For each case the open must fail, leave the port closed, name the cause and fit on one line.
    EXPECT_FALSE(port.open(c.path, c.baud, error, sizeof error)) << c.path;
    EXPECT_FALSE(port.isopen());
    EXPECT_NE(std::string(error).find(c.says), std::string::npos) << error;
    EXPECT_EQ(std::string(error).find('\n'), std::string::npos) << error;
  }
}

}  // namespace

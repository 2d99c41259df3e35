// Our vrdcom.dll under Wine on a COM port that is a pseudo-terminal (Wine
// shows it as COMn through a registry value and a device link), opened by
// its Windows name, \\.\COMn: the line's settings while open and after
// closecom, and the real GNU Go in GMP mode on the master side, with a
// game started in both colours and moves going both ways; GNU Go's own
// record must hold them as they went.
//
// The DLL is driven by vrdcom_probe.exe of the same build; see
// windows_bridge_test.cc for the environment.
#include <gtest/gtest.h>

#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/bridge_process.h"
#include "tests/harness/gnugo_on_pty.h"

namespace {

const char* const kGnuGo = GnuGoOnPty::kGnuGo;
const int kPatienceMs = 60000;  // a bound on waiting, not a claim about speed

std::string environment(const char* name, const std::string& fallback = "") {
  const char* value = getenv(name);
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

// The text after "= " of the probe's answer to `call`, once it is there.
std::string answer(BridgeProcess* probe, const std::string& call, const std::string& prefix) {
  size_t before = probe->output().size();
  probe->type(call + "\n");
  for (;;) {
    if (!probe->waitforoutput(prefix, kPatienceMs))
      return "(no answer)";
    std::string out = probe->output();
    size_t at = out.find(prefix, before);
    if (at == std::string::npos)
      continue;
    size_t end = out.find('\n', at);
    if (end == std::string::npos)
      continue;
    std::string text = out.substr(at + prefix.size(), end - at - prefix.size());
    if (!text.empty() && text.back() == '\r')
      text.pop_back();
    return text;
  }
}

// Makes COM port n the terminal at `path`, for this prefix: Wine's
// registry value for a wineserver that starts later, and the device link
// that a running one uses.
bool mapcomport(int n, const std::string& path) {
  const std::string wine = environment("WINE", "/usr/bin/wine");
  const std::string prefix = environment("WINEPREFIX");
  if (prefix.empty()) {
    ADD_FAILURE() << "WINEPREFIX names no Wine prefix";
    return false;
  }
  std::string name = std::to_string(n);
  std::string map = "'" + wine + "' reg add 'HKLM\\Software\\Wine\\Ports' /v COM" + name +
                    " /t REG_SZ /d '" + path + "' /f >/dev/null 2>&1";
  std::string link = "ln -sfn '" + path + "' '" + prefix + "/dosdevices/com" + name + "'";
  return system(map.c_str()) == 0 && system(link.c_str()) == 0;
}

// vrdcom_probe.exe of the Windows build, in `folder`.
std::unique_ptr<BridgeProcess> startprobe(const std::string& folder,
                                          std::vector<std::string> env) {
  BridgeProcess::Options o;
  o.binary = environment("WINE", "/usr/bin/wine");
  o.args = {environment("WINDOWS_BUILD") + "/vrdcom_probe.exe"};
  o.reconnectlimit = -1;  // not the bridge
  o.folder = folder;
  o.env = env;
  return std::unique_ptr<BridgeProcess>(new BridgeProcess(o));
}

// The port is set to 8N1 at VRDCOM_BAUD without flow control while open,
// and closecom puts back what it found: a 7E2 line at 9600 with XON/XOFF.
TEST(VrdcomDllPort, SetsTheLineAndRestoresItAtClosecom) {
  ASSERT_FALSE(environment("WINDOWS_BUILD").empty()) << "WINDOWS_BUILD names no Windows build";
  int master = -1, slave = -1;
  char name[128];
  ASSERT_EQ(0, openpty(&master, &slave, name, nullptr, nullptr));
  termios found;
  ASSERT_EQ(0, tcgetattr(slave, &found));
  found.c_cflag = (found.c_cflag & ~(CSIZE | PARODD)) | CS7 | PARENB | CSTOPB;
  found.c_iflag |= IXON | IXOFF;
  cfsetispeed(&found, B9600);
  cfsetospeed(&found, B9600);
  ASSERT_EQ(0, tcsetattr(slave, TCSANOW, &found));
  ASSERT_EQ(0, tcgetattr(slave, &found));
  ASSERT_TRUE(mapcomport(2, name));

  TempFolder folder;
  std::unique_ptr<BridgeProcess> probe = startprobe(folder.path(), {"VRDCOM_COM2=", "VRDCOM_BAUD=4800"});
  ASSERT_EQ("1", answer(probe.get(), "initcom 2", "initcom 2 = ")) << probe->errors();
  termios open;
  ASSERT_EQ(0, tcgetattr(slave, &open));
  EXPECT_EQ(static_cast<tcflag_t>(CS8), open.c_cflag & (CSIZE | PARENB | CSTOPB));
  EXPECT_EQ(0u, open.c_iflag & (IXON | IXOFF));
  EXPECT_EQ(B4800, cfgetospeed(&open));

  EXPECT_EQ("1", answer(probe.get(), "closecom", "closecom = "));
  termios after;
  ASSERT_EQ(0, tcgetattr(slave, &after));
  const tcflag_t line = CSIZE | PARENB | PARODD | CSTOPB;
  EXPECT_EQ(found.c_cflag & line, after.c_cflag & line);
  EXPECT_EQ(found.c_iflag & (IXON | IXOFF), after.c_iflag & (IXON | IXOFF));
  EXPECT_EQ(cfgetospeed(&found), cfgetospeed(&after));
  probe->endinput();
  EXPECT_EQ(0, probe->waitexit(kPatienceMs)) << probe->errors();
  close(master);
  close(slave);
}

class VrdcomDllAgainstGnuGo : public testing::TestWithParam<int> {};

TEST_P(VrdcomDllAgainstGnuGo, StartsAndMovesGoBothWays) {
  if (access(kGnuGo, X_OK) != 0)
    GTEST_SKIP() << "GNU Go is not installed at " << kGnuGo << " (Debian package gnugo)";
  const std::string build = environment("WINDOWS_BUILD");
  ASSERT_FALSE(build.empty()) << "WINDOWS_BUILD names no Windows build";
  const int colorcode = GetParam();  // GNU Go's colour: 2 Black, 1 White
  TempFolder folder;
  GnuGoOnPty gnugo(colorcode == 2 ? "black" : "white", folder.file("gnugo.sgf"));
  ASSERT_TRUE(gnugo.started());

  ASSERT_TRUE(mapcomport(1, gnugo.path()));

  // The port by its Windows name.
  std::unique_ptr<BridgeProcess> started = startprobe(folder.path(), {"VRDCOM_COM1="});
  BridgeProcess& probe = *started;

  ASSERT_EQ("1", answer(&probe, "initcom 1", "initcom 1 = ")) << probe.errors();
  ASSERT_EQ("1", answer(&probe, "newgame " + std::to_string(colorcode),
                        "newgame " + std::to_string(colorcode) + " = "))
      << probe.errors();

  std::string enginemoves, ourmoves;
  if (colorcode == 2) {
    // GNU Go plays Black: its move first.
    enginemoves = answer(&probe, "receivexy " + std::to_string(kPatienceMs), "receivexy = ");
    ASSERT_NE("none", enginemoves);
  }
  // Ours on a point GNU Go did not take, then its reply.
  const char* ourpoint = enginemoves == "4 16" ? "16 4" : "4 16";
  ASSERT_EQ("1", answer(&probe, std::string("sendxy ") + ourpoint,
                        std::string("sendxy ") + ourpoint + " = "));
  std::string reply = answer(&probe, "receivexy " + std::to_string(kPatienceMs), "receivexy = ");
  ASSERT_NE("none", reply);
  ASSERT_NE(ourpoint, reply);
  EXPECT_EQ("1", answer(&probe, "closecom", "closecom = "));
  probe.endinput();
  EXPECT_EQ(0, probe.waitexit(kPatienceMs)) << probe.errors();

  // GNU Go's record: our stone and its own where the DLL said.  SGF
  // letters count from the top left, as x and y do.
  auto sgfpoint = [](const std::string& xy) {
    int x = 0, y = 0;
    sscanf(xy.c_str(), "%d %d", &x, &y);
    return std::string(1, static_cast<char>('a' + x - 1)) + static_cast<char>('a' + y - 1);
  };
  std::string record;
  for (int i = 0; i < 100; ++i) {
    record = readfile(folder.file("gnugo.sgf"));
    if (record.find(sgfpoint(reply)) != std::string::npos)
      break;
    usleep(50000);
  }
  const char engine = colorcode == 2 ? 'B' : 'W';
  const char us = colorcode == 2 ? 'W' : 'B';
  EXPECT_NE(std::string::npos, record.find(std::string(";") + us + "[" + sgfpoint(ourpoint) + "]"))
      << record;
  EXPECT_NE(std::string::npos, record.find(std::string(";") + engine + "[" + sgfpoint(reply) + "]"))
      << record;
}

INSTANTIATE_TEST_SUITE_P(EngineColour, VrdcomDllAgainstGnuGo, testing::Values(2, 1),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 2 ? "EngineBlack" : "EngineWhite");
                         });

}  // namespace

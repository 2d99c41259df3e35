// Our vrdcom.dll under Wine against the real GNU Go: GNU Go in GMP mode on
// the master side of a pseudo-terminal, whose terminal side Wine shows as
// COM1 (a registry value of Wine's and its device link), and the DLL opening COM1 by its
// Windows name, \\.\COM1.  A game starts in both colours, and moves go
// both ways; GNU Go's own record must hold them as they went.
//
// The DLL is driven by vrdcom_probe.exe of the same build; see
// windows_bridge_test.cc for the environment.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <stdio.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/harness/bridge_process.h"

namespace {

const char kGnuGo[] = "/usr/games/gnugo";
const int kPatienceMs = 60000;  // a bound on waiting, not a claim about speed

std::string environment(const char* name, const std::string& fallback = "") {
  const char* value = getenv(name);
  return value != nullptr && value[0] != '\0' ? value : fallback;
}

// GNU Go on the master side of a pseudo-terminal.
class GnuGo {
 public:
  GnuGo(const char* color, const std::string& sgf) {
    termios raw;
    cfmakeraw(&raw);
    raw.c_cflag |= CREAD | CLOCAL;
    char name[128];
    if (openpty(&master_, &slave_, name, &raw, nullptr) != 0)
      return;
    path_ = name;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(master_, 0);
      dup2(master_, 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      closefrom(3);
      execl(kGnuGo, kGnuGo, "--mode", "gmp", "--color", color, "--level", "1", "-o",
            sgf.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~GnuGo() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0)
      close(master_);
    if (slave_ >= 0)
      close(slave_);
  }
  bool started() const { return pid_ > 0; }
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  int slave_ = -1;  // held, so that GNU Go never sees a hang-up early
  pid_t pid_ = -1;
  std::string path_;
};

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

class VrdcomDllAgainstGnuGo : public testing::TestWithParam<int> {};

TEST_P(VrdcomDllAgainstGnuGo, StartsAndMovesGoBothWays) {
  if (access(kGnuGo, X_OK) != 0)
    GTEST_SKIP() << "GNU Go is not installed at " << kGnuGo << " (Debian package gnugo)";
  const std::string build = environment("WINDOWS_BUILD");
  ASSERT_FALSE(build.empty()) << "WINDOWS_BUILD names no Windows build";
  const std::string wine = environment("WINE", "/usr/bin/wine");
  const int colorcode = GetParam();  // GNU Go's colour: 2 Black, 1 White
  TempFolder folder;
  GnuGo gnugo(colorcode == 2 ? "black" : "white", folder.file("gnugo.sgf"));
  ASSERT_TRUE(gnugo.started());

  // COM1 is the pseudo-terminal, for this prefix: Wine's registry value
  // for a wineserver that starts later, and the device link that a
  // running one uses.
  std::string map = "'" + wine + "' reg add 'HKLM\\Software\\Wine\\Ports' /v COM1 /t REG_SZ /d '" +
                    gnugo.path() + "' /f >/dev/null 2>&1";
  ASSERT_EQ(0, system(map.c_str()));
  const std::string prefix = environment("WINEPREFIX");
  ASSERT_FALSE(prefix.empty()) << "WINEPREFIX names no Wine prefix";
  std::string link = "ln -sfn '" + gnugo.path() + "' '" + prefix + "/dosdevices/com1'";
  ASSERT_EQ(0, system(link.c_str()));

  BridgeProcess::Options o;
  o.binary = wine;
  o.args = {build + "/vrdcom_probe.exe"};
  o.folder = folder.path();
  o.env = {"VRDCOM_COM1="};  // the port by its Windows name
  BridgeProcess probe(o);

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

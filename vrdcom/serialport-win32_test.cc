// The Windows serial port's naming, speeds and open failures.  (Opening a
// real port, its settings and restoring them are tested from Linux, with a
// pseudo-terminal that Wine shows as COM1: tests/windows/.)
#include "vrdcom/serialport.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>

namespace {

TEST(ComDevice, NumberMapsToTheDeviceNamespaceUnlessOverridden) {
  _putenv_s("VRDCOM_COM1", "");
  _putenv_s("VRDCOM_COM5", "\\\\.\\COM12");
  struct Case {
    int comport;
    const char* device;  // nullptr: no device
  } cases[] = {
      {1, "\\\\.\\COM1"}, {12, "\\\\.\\COM12"}, {5, "\\\\.\\COM12"}, {0, nullptr}, {-2, nullptr},
  };
  for (const Case& c : cases) {
    char path[64] = "untouched";
    bool found = comdevice(c.comport, path, sizeof path);
    EXPECT_EQ(found, c.device != nullptr) << c.comport;
    if (c.device != nullptr) {
      EXPECT_STREQ(path, c.device) << c.comport;
    }
  }
  // A name longer than the caller's buffer is refused, never cut short.
  _putenv_s("VRDCOM_COM5", std::string(100, 'x').c_str());
  char path[64];
  EXPECT_FALSE(comdevice(5, path, sizeof path));
  _putenv_s("VRDCOM_COM5", "");
}

TEST(Baud, OnlySpeedsTheSerialDriversName) {
  struct Case {
    const char* text;
    int baud;  // 0: refused
  } cases[] = {
      {"2400", 2400}, {"9600", 9600}, {"14400", 14400}, {"256000", 256000}, {"110", 110},
      {"50", 0},      {"921600", 0},  {"0", 0},         {"", 0},            {"fast", 0},
      {"9600 ", 0},   {" 9600", 0},   {"-9600", 0},     {"99999999999999999999", 0},
  };
  for (const Case& c : cases) {
    int baud = -1;
    EXPECT_EQ(parsebaud(c.text, &baud), c.baud != 0) << c.text;
    if (c.baud != 0) {
      EXPECT_EQ(baud, c.baud) << c.text;
    }
  }
  EXPECT_FALSE(parsebaud(nullptr, nullptr));
}

TEST(SerialPortOpen, FailuresSayWhy) {
  SerialPort port;
  char error[256];
  EXPECT_FALSE(port.open("\\\\.\\COM200", 2400, error, sizeof error));
  EXPECT_NE(nullptr, strstr(error, "cannot open \\\\.\\COM200: ")) << error;
  EXPECT_NE(nullptr, strstr(error, "(error ")) << error;
  EXPECT_FALSE(port.isopen());

  EXPECT_FALSE(port.open("\\\\.\\COM1", 12345, error, sizeof error));
  EXPECT_STREQ("12345 baud is no speed this system knows", error);

  // A file is no serial port.
  char file[MAX_PATH];
  ASSERT_TRUE(GetTempFileNameA(".", "vrd", 0, file));
  EXPECT_FALSE(port.open(file, 2400, error, sizeof error));
  EXPECT_NE(nullptr, strstr(error, "is not a serial port: ")) << error;
  EXPECT_FALSE(port.isopen());
  DeleteFileA(file);
}

}  // namespace

// Runs a piece of the bridge with its console output captured, for tests
// that check the exact text.
#ifndef TESTS_HARNESS_CAPTURE_H_
#define TESTS_HARNESS_CAPTURE_H_

#include <stdio.h>

#include <string>

#include "gtest/gtest.h"

struct Console {
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `action` with standard output and standard error captured.
template <typename Action>
Console capture(Action action) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  action();
  fflush(stdout);
  Console console;
  console.out = testing::internal::GetCapturedStdout();
  console.err = testing::internal::GetCapturedStderr();
  return console;
}

#endif  // TESTS_HARNESS_CAPTURE_H_

/*
 * Queues complete lines for Next from appended chunks; partial lines, pending telnet bytes and
 * overlong-line discarding carry over between Append calls, so a split at any byte is handled.
 */
#include "localserver/lineframer.h"

namespace localserver {

namespace {

const unsigned char kIac = 0xFF;

}  // namespace

void LineFramer::Append(const char* data, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(data[i]);
    if (telnet_skip_ > 0) {
      // IAC WILL/WONT/DO/DONT carry one more byte, the option.
      --telnet_skip_;
      // Any other command byte ends the sequence here, with no option byte after it.
      if (telnet_skip_ == 1 && (c < 0xFB || c > 0xFE)) telnet_skip_ = 0;
      continue;
    }
    if (c == kIac) {
      telnet_skip_ = 2;
      continue;
    }
    if (c == '\n') {
      if (discarding_) {
        discarding_ = false;
        ++dropped_;
      } else {
        if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
        lines_.push_back(partial_);
      }
      partial_.clear();
      continue;
    }
    if (discarding_) continue;
    // With a cap of 16, sixteen bytes fit and the seventeenth starts discarding until the next
    // newline.
    if (partial_.size() >= max_line_) {
      discarding_ = true;
      partial_.clear();
      continue;
    }
    partial_.push_back(static_cast<char>(c));
  }
}

bool LineFramer::Next(std::string* line) {
  if (lines_.empty()) return false;
  *line = std::move(lines_.front());
  lines_.pop_front();
  return true;
}

}  // namespace localserver

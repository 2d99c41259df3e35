// Matching server text against a template, in the manner of sscanf but
// with every text field bounded to its destination.
//
// Template language:
//   blank or line feed  matches any run of white space in the text, even none
//   %d                  skips white space, reads an optionally signed integer
//   %s                  skips white space, reads a token up to white space
//   %c                  reads the next character, whatever it is
//   anything else       must equal the next character of the text
//
// White space is blank, tab, line feed, vertical tab, form feed and
// carriage return.  Bytes are compared as unsigned values; only the
// terminating zero ends the text.
#ifndef SERVER_TEMPLATE_H_
#define SERVER_TEMPLATE_H_

#include <stddef.h>
#include <stdint.h>

#include <initializer_list>

struct TemplateField {
  enum Kind { kNumber, kText, kCharacter };
  Kind kind;
  void* destination;
  size_t size;  // bytes at destination, for kText
  bool* cut;    // for kText, when not null: set to whether the token was cut
};

inline TemplateField numberfield(int32_t* destination) {
  return TemplateField{TemplateField::kNumber, destination, sizeof *destination, nullptr};
}

// A token longer than size - 1 bytes is cut to fit; the rest of it is
// skipped, so matching goes on after it as if it had been read whole.
// `cut`, when given, tells whether that happened.
inline TemplateField textfield(char* destination, size_t size, bool* cut = nullptr) {
  return TemplateField{TemplateField::kText, destination, size, cut};
}

inline TemplateField characterfield(char* destination) {
  return TemplateField{TemplateField::kCharacter, destination, 1, nullptr};
}

// Matches `text` against `pattern` from its first character and returns
// the number of fields read before matching stopped (at the first
// character that does not fit, or at the end of the text).  Each field is
// stored the moment it is read.  A number beyond 32 bits saturates.
int matchtemplate(const char* text, const char* pattern,
                  std::initializer_list<TemplateField> fields);

// The same, but succeeds only when the whole pattern matched: the
// position in `text` after the match, or null.  Fields read before a
// mismatch have been stored all the same.
const char* matchwhole(const char* text, const char* pattern,
                       std::initializer_list<TemplateField> fields);

inline bool iswhitespace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

#endif  // SERVER_TEMPLATE_H_

/*
 * Template matching works by having matchfrom walk the pattern one character at a time while a
 * cursor moves through the text, filling the fields in order as each directive is met.
 * skipwhitespace and readnumber do the scanning for white space and numbers. matchtemplate and
 * matchwhole both run matchfrom: the first returns its count of fields read, the second its end
 * position, which is set only once the pattern is used up. Each field is written the moment it is
 * read, so a later mismatch leaves earlier fields filled.
 */
#include "server/template.h"

#include <assert.h>

static const unsigned char* skipwhitespace(const unsigned char* p) {
  while (iswhitespace(*p))
    ++p;
  return p;
}

// Reads an optionally signed decimal number at p.  Returns the position
// after it, or null when no digit follows.
static const unsigned char* readnumber(const unsigned char* p, int32_t* value) {
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (*p < '0' || *p > '9')
    return nullptr;
  long long magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Once magnitude passes INT32_MAX it stops growing, but the rest of the digits are still
    // consumed; for twenty nines it halts at 9999999999, far inside long long.
    if (magnitude <= INT32_MAX)
      magnitude = magnitude * 10 + (*p - '0');
  }
  long long signedvalue = negative ? -magnitude : magnitude;
  // Clamping comes after the sign is applied, so "-2147483648" stays exact while any larger
  // magnitude saturates to INT32_MIN or INT32_MAX.
  if (signedvalue > INT32_MAX)
    signedvalue = INT32_MAX;
  if (signedvalue < INT32_MIN)
    signedvalue = INT32_MIN;
  *value = static_cast<int32_t>(signedvalue);
  return p;
}

// Matches as matchtemplate describes; *end is the position after the
// match when the whole pattern matched, null otherwise.
static int matchfrom(const char* text, const char* pattern,
                     std::initializer_list<TemplateField> fields, const char** end) {
  *end = nullptr;
  const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
  const TemplateField* field = fields.begin();
  int count = 0;
  for (const char* p = pattern; *p != '\0'; ++p) {
    // A blank or line feed never fails: it skips zero or more white-space bytes.
    if (*p == ' ' || *p == '\n') {
      t = skipwhitespace(t);
      continue;
    }
    if (*p != '%') {
      // On a literal mismatch the count so far is returned and *end stays null.
      if (*t == '\0' || *t != static_cast<unsigned char>(*p))
        return count;
      ++t;
      continue;
    }
    ++p;
    assert(field != fields.end());
    // This keeps builds without assertions from reading past the fields when the pattern has more
    // directives than fields.
    if (field == fields.end())
      return count;
    switch (*p) {
      case 'd': {
        assert(field->kind == TemplateField::kNumber);
        t = skipwhitespace(t);
        int32_t value;
        const unsigned char* after = readnumber(t, &value);
        if (after == nullptr)
          return count;
        *static_cast<int32_t*>(field->destination) = value;
        t = after;
        break;
      }
      case 's': {
        assert(field->kind == TemplateField::kText && field->size > 0);
        t = skipwhitespace(t);
        if (*t == '\0')
          return count;
        char* out = static_cast<char*>(field->destination);
        size_t stored = 0;
        bool cut = false;
        // The whole token is consumed, but only size - 1 bytes are kept; with size 4, "abcdefgh"
        // stores "abc", sets cut, and leaves t at the following blank.
        for (; *t != '\0' && !iswhitespace(*t); ++t) {
          if (stored + 1 < field->size)
            out[stored++] = static_cast<char>(*t);
          else
            cut = true;
        }
        // Because stored never exceeds size - 1, the terminator always fits.
        out[stored] = '\0';
        if (field->cut != nullptr)
          *field->cut = cut;
        break;
      }
      case 'c': {
        assert(field->kind == TemplateField::kCharacter);
        // Unlike %d and %s, %c skips no white space, so it can read a blank.
        if (*t == '\0')
          return count;
        *static_cast<char*>(field->destination) = static_cast<char>(*t);
        ++t;
        break;
      }
      default:
        assert(!"unknown template directive");
        return count;
    }
    ++field;
    ++count;
  }
  *end = reinterpret_cast<const char*>(t);
  return count;
}

int matchtemplate(const char* text, const char* pattern,
                  std::initializer_list<TemplateField> fields) {
  const char* end;
  return matchfrom(text, pattern, fields, &end);
}

const char* matchwhole(const char* text, const char* pattern,
                       std::initializer_list<TemplateField> fields) {
  const char* end;
  // The field count is dropped; the caller sees only the end position.
  matchfrom(text, pattern, fields, &end);
  return end;
}

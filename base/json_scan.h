// The JSON syntax scanner: finds where one value ends and whether it is well
// formed, a few bytes at a time, so a value may arrive in any number of reads.
// The stream decoder, the binder and the compactor all check syntax with it,
// so every part of the JSON layer accepts exactly the same texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace base::json {

// Containers nested deeper than this are refused, so hostile input cannot
// exhaust the stack of a recursive reader.
inline constexpr std::size_t kMaxDepth = 10000;

class Scanner {
 public:
  enum class State { kNeedMore, kDone, kError };
  struct Step {
    State state;
    // kDone: bytes of `data` that belong to the value (a number ends before
    // the byte that ended it). kError: offset of the offending byte.
    // kNeedMore: all of `data`.
    std::size_t used;
  };

  // Scans the continuation of the current value. Leading white space is
  // skipped; after kDone or kError call Reset() before the next value.
  Step Feed(std::string_view data);

  // The input ended: a pending number is complete (kDone), anything else
  // unfinished is an error ("unexpected EOF"), nothing started is kNeedMore.
  State Finish();

  // True once the first byte of a value has been seen.
  bool started() const { return mode_ != Mode::kBeginTop; }
  // Why the scan failed, in the reader's words:
  // "invalid character 'x' looking for beginning of value".
  const std::string& error() const { return error_; }

  void Reset();

 private:
  enum class Mode : std::uint8_t {
    kBeginTop,       // before the value, white space allowed
    kBeginValue,     // a value must start (after ':' or ',' in a list)
    kKeyOrEnd,       // after '{'
    kKey,            // after ',' in an object
    kColon,          // after a key
    kObjectNext,     // after a member's value: ',' or '}'
    kValueOrEnd,     // after '['
    kArrayNext,      // after an element: ',' or ']'
    kString,         // inside a string
    kEscape,         // after a backslash
    kHex,            // inside \uXXXX
    kMinus,          // after '-'
    kZero,           // after a leading 0
    kInt,            // in the integer digits
    kDot,            // after '.'
    kFrac,           // in the fraction digits
    kExpMark,        // after 'e' or 'E'
    kExpSign,        // after the exponent's sign
    kExp,            // in the exponent digits
    kLiteral,        // inside true, false or null
    kDone,
  };

  // The value that just ended closes a container member or the whole value.
  // Returns true when the whole value is complete.
  bool EndValue();
  bool BeginValue(char c);
  void Fail(char c, std::string_view context);

  Mode mode_ = Mode::kBeginTop;
  bool in_key_ = false;   // the string being scanned is an object key
  int hex_left_ = 0;      // digits still due in \uXXXX
  const char* literal_ = nullptr;  // rest of the literal being matched
  const char* literal_name_ = nullptr;
  std::vector<char> stack_;  // '{' or '[' for each open container
  std::string error_;
};

// Checks that `text` holds exactly one JSON value, white space around it
// allowed. The error texts are the scanner's, and "unexpected end of JSON
// input" for a text that stops early (or is empty).
[[nodiscard]] bool Valid(std::string_view text, std::string* error = nullptr);

// Go's way of naming a byte in an error: 'x', '\n', '\x00'.
std::string QuoteChar(unsigned char c);

}  // namespace base::json

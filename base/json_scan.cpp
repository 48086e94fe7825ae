/*
 * Recognises JSON one byte at a time with a state machine that builds no values. Feed switches on
 * the mode, BeginValue picks the mode for a value's first byte, and EndValue uses the stack of
 * open containers to decide what may follow a finished value. All progress lives in the scanner's
 * members, so a text may be cut between any two bytes. A number carries no end mark of its own, so
 * either the next byte or Finish has to end it. Valid runs a fresh scanner over a whole text and
 * then checks the rest for white space.
 */
#include "base/json_scan.h"

#include "base/quote.h"
#include "base/utf8.h"

namespace base::json {
namespace {

// std::isspace would also accept vertical tab and form feed, which JSON does not count as white
// space.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

// The two quote characters are handled first because the delimiters change from double to single
// quotes: the single quote now needs a backslash and the double quote no longer does.
std::string QuoteChar(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  // Go names a byte by the rune of the same number (0xff reads as 'ÿ').
  std::string rune;
  utf8::Append(rune, c);
  std::string q = Quote(rune);
  // Overwrites the delimiters that Quote put around the text, leaving its escapes as they are.
  q.front() = '\'';
  q.back() = '\'';
  return q;
}

void Scanner::Reset() {
  mode_ = Mode::kBeginTop;
  in_key_ = false;
  hex_left_ = 0;
  literal_ = literal_name_ = nullptr;
  stack_.clear();
  error_.clear();
}

// Sets only the text; mode_ and stack_ stay where the scan stopped, which is why Reset has to come
// before the next value.
void Scanner::Fail(char c, std::string_view context) {
  error_ = "invalid character " + QuoteChar(static_cast<unsigned char>(c)) + " ";
  error_ += context;
}

// Looks at the container around the finished value, so a closing bracket must be popped before
// this is called. In {"a":[1]} the ']' pops '[', finds '{' on top and moves to kObjectNext.
bool Scanner::EndValue() {
  if (stack_.empty()) {
    mode_ = Mode::kDone;
    return true;
  }
  mode_ = stack_.back() == '{' ? Mode::kObjectNext : Mode::kArrayNext;
  return false;
}

bool Scanner::BeginValue(char c) {
  switch (c) {
    case '{':
    case '[':
      // Tested before the push: with 10000 containers open, the next bracket is refused and the
      // stack never grows past kMaxDepth.
      if (stack_.size() >= kMaxDepth) {
        error_ = "exceeded max depth";
        return false;
      }
      stack_.push_back(c);
      mode_ = c == '{' ? Mode::kKeyOrEnd : Mode::kValueOrEnd;
      return true;
    case '"':
      in_key_ = false;
      mode_ = Mode::kString;
      return true;
    case '-': mode_ = Mode::kMinus; return true;
    case '0': mode_ = Mode::kZero; return true;
    // The first letter is already matched, so literal_ points at the remaining ones. The pointer
    // refers to a string literal and stays valid across calls to Feed.
    case 't': literal_ = "rue", literal_name_ = "true"; break;
    case 'f': literal_ = "alse", literal_name_ = "false"; break;
    case 'n': literal_ = "ull", literal_name_ = "null"; break;
    default:
      if (c >= '1' && c <= '9') {
        mode_ = Mode::kInt;
        return true;
      }
      Fail(c, "looking for beginning of value");
      return false;
  }
  mode_ = Mode::kLiteral;
  return true;
}

// In the switch, break means the byte was used and moves on to the next one, while continue looks
// at the same byte again in the new mode.
Scanner::Step Scanner::Feed(std::string_view data) {
  const char* p = data.data();
  const std::size_t n = data.size();
  std::size_t i = 0;
  auto fail = [&](std::string_view context) {
    Fail(p[i], context);
    return Step{State::kError, i};
  };
  while (i < n) {
    const char c = p[i];
    switch (mode_) {
      case Mode::kDone:
        // A finished scanner takes no more bytes until Reset.
        return {State::kDone, i};
      case Mode::kBeginTop:
      case Mode::kBeginValue:
        if (IsSpace(c)) break;
        if (!BeginValue(c)) return {State::kError, i};
        break;
      case Mode::kKeyOrEnd:
      case Mode::kKey:
        if (IsSpace(c)) break;
        if (c == '"') {
          in_key_ = true;
          mode_ = Mode::kString;
          break;
        }
        // Only an object that has just opened may close here. After a comma the mode is kKey, so
        // {"a":1,} fails at the '}'.
        if (c == '}' && mode_ == Mode::kKeyOrEnd) {
          stack_.pop_back();
          if (EndValue()) return {State::kDone, i + 1};
          break;
        }
        return fail("looking for beginning of object key string");
      case Mode::kColon:
        if (IsSpace(c)) break;
        if (c != ':') return fail("after object key");
        mode_ = Mode::kBeginValue;
        break;
      case Mode::kObjectNext:
        if (IsSpace(c)) break;
        if (c == ',') {
          mode_ = Mode::kKey;
          break;
        }
        if (c != '}') return fail("after object key:value pair");
        stack_.pop_back();
        if (EndValue()) return {State::kDone, i + 1};
        break;
      case Mode::kValueOrEnd:
        if (IsSpace(c)) break;
        if (c == ']') {
          stack_.pop_back();
          if (EndValue()) return {State::kDone, i + 1};
          break;
        }
        if (!BeginValue(c)) return {State::kError, i};
        break;
      case Mode::kArrayNext:
        if (IsSpace(c)) break;
        if (c == ',') {
          // kBeginValue, unlike kValueOrEnd, does not accept ']', so [1,] is an error while [] is
          // not.
          mode_ = Mode::kBeginValue;
          break;
        }
        if (c != ']') return fail("after array element");
        stack_.pop_back();
        if (EndValue()) return {State::kDone, i + 1};
        break;
      case Mode::kString: {
        // Most bytes of a string need no decision: skip them in one run.
        while (i < n) {
          // Unsigned, because with a signed char the bytes from 0x80 up would compare below 0x20
          // and be refused as control characters. Such bytes pass without a check of their UTF-8.
          auto b = static_cast<unsigned char>(p[i]);
          if (b == '"' || b == '\\' || b < 0x20) break;
          ++i;
        }
        // Must come before p[i] is read again, since the run may have stopped at the end of the
        // data.
        if (i == n) return {State::kNeedMore, n};
        if (p[i] == '\\') {
          mode_ = Mode::kEscape;
        } else if (p[i] == '"') {
          if (in_key_) {
            in_key_ = false;
            mode_ = Mode::kColon;
          } else if (EndValue()) {
            return {State::kDone, i + 1};
          }
        } else {
          return fail("in string literal");
        }
        break;
      }
      case Mode::kEscape:
        switch (c) {
          case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            mode_ = Mode::kString;
            break;
          case 'u':
            mode_ = Mode::kHex;
            hex_left_ = 4;
            break;
          default:
            return fail("in string escape code");
        }
        break;
      case Mode::kHex:
        if (!IsHex(c)) return fail("in \\u hexadecimal character escape");
        // Only the four digits are checked; whether surrogates pair up does not matter to the
        // syntax.
        if (--hex_left_ == 0) mode_ = Mode::kString;
        break;
      case Mode::kMinus:
        if (c == '0') {
          mode_ = Mode::kZero;
        } else if (c >= '1' && c <= '9') {
          mode_ = Mode::kInt;
        } else {
          return fail("in numeric literal");
        }
        break;
      case Mode::kZero:
      case Mode::kInt:
      case Mode::kFrac:
      case Mode::kExp:
        // A leading 0 takes no further digits. In [01] the 1 ends the number 0 and is then refused
        // as "after array element".
        if (IsDigit(c) && mode_ != Mode::kZero) break;
        if (c == '.' && (mode_ == Mode::kZero || mode_ == Mode::kInt)) {
          mode_ = Mode::kDot;
          break;
        }
        if ((c == 'e' || c == 'E') && mode_ != Mode::kExp) {
          mode_ = Mode::kExpMark;
          break;
        }
        // The number ended before this byte; look at the byte again as what
        // follows the number.
        if (EndValue()) return {State::kDone, i};
        // Skips the ++i below. In [7] the ']' is seen twice: first it ends the 7, then it closes
        // the array.
        continue;
      case Mode::kDot:
        if (!IsDigit(c)) return fail("after decimal point in numeric literal");
        mode_ = Mode::kFrac;
        break;
      case Mode::kExpMark:
        if (c == '+' || c == '-') {
          mode_ = Mode::kExpSign;
          break;
        }
        // The sign is optional, but a digit is not: both 1e5 and 1e+5 pass, while 1e+ followed by
        // anything else fails.
        [[fallthrough]];
      case Mode::kExpSign:
        if (!IsDigit(c)) return fail("in exponent of numeric literal");
        mode_ = Mode::kExp;
        break;
      case Mode::kLiteral:
        if (c != *literal_) {
          std::string context = "in literal ";
          context += literal_name_;
          context += " (expecting ";
          context += QuoteChar(static_cast<unsigned char>(*literal_));
          context += ")";
          return fail(context);
        }
        // The order matters: EndValue changes the mode, so it may run only once the last letter
        // has matched.
        if (*++literal_ == '\0' && EndValue()) return {State::kDone, i + 1};
        break;
    }
    ++i;
  }
  return {State::kNeedMore, n};
}

Scanner::State Scanner::Finish() {
  switch (mode_) {
    case Mode::kBeginTop:
      return State::kNeedMore;
    case Mode::kDone:
      return State::kDone;
    case Mode::kZero:
    case Mode::kInt:
    case Mode::kFrac:
    case Mode::kExp:
      // Only a number outside any container can end with the input: 12 is complete, [12 is not.
      // Forms such as "-", "1." and "1e" are in other modes and fall to the error below.
      if (stack_.empty()) {
        mode_ = Mode::kDone;
        return State::kDone;
      }
      break;
    default:
      break;
  }
  error_ = "unexpected EOF";
  return State::kError;
}

bool Valid(std::string_view text, std::string* error) {
  Scanner scanner;
  auto set = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  Scanner::Step step = scanner.Feed(text);
  if (step.state == Scanner::State::kError) return set(scanner.error());
  if (step.state == Scanner::State::kNeedMore) {
    // Replaces the scanner's "unexpected EOF" with this function's own wording, and covers empty
    // input, for which Finish reports kNeedMore.
    if (scanner.Finish() != Scanner::State::kDone) return set("unexpected end of JSON input");
    return true;
  }
  // The scanner stops at the end of the first value. For "{} {}" it used 2 bytes, so the loop
  // passes the space and reports the second '{'.
  for (std::size_t i = step.used; i < text.size(); ++i) {
    char c = text[i];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
      return set("invalid character " + QuoteChar(static_cast<unsigned char>(c)) +
                 " after top-level value");
    }
  }
  return true;
}

}  // namespace base::json

#include "toolsrv/promoted_args.h"

#include <charconv>
#include <cmath>
#include <map>

#include <nlohmann/json.hpp>

#include "base/json_write.h"

namespace toolsrv {
namespace {

using nlohmann::json;

// A double the way the wire's encoder writes it: the shortest digits that
// read back as the same value, in plain notation for magnitudes from 1e-6
// up to 1e21 and in exponent notation ("1e-7", "1e+21") outside that range.
void AppendNumber(std::string& out, double d) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  (void)ec;
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  const double abs = std::fabs(d);
  if (abs != 0 && (abs < 1e-6 || abs >= 1e21)) {
    std::string s(sci);
    // "1e-07" as "1e-7": at most one leading zero in a negative exponent goes.
    std::size_t n = s.size();
    if (n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') s.erase(n - 2, 1);
    out += s;
    return;
  }
  // Plain notation from the shortest digits, padded with zeros, so a large
  // integer reads "12345678901234567000" rather than its exact binary value.
  std::size_t e_pos = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_pos);
  int exponent = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  if (!mantissa.empty() && mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else if (static_cast<std::size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<std::size_t>(point) - digits.size(), '0');
  } else {
    out.append(digits, 0, static_cast<std::size_t>(point));
    out += '.';
    out.append(digits, static_cast<std::size_t>(point));
  }
}

void AppendValue(std::string& out, const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      out += "null";
      break;
    case json::value_t::boolean:
      out += v.get<bool>() ? "true" : "false";
      break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      AppendNumber(out, v.get<double>());
      break;
    case json::value_t::string:
      base::json::AppendString(out, v.get_ref<const std::string&>());
      break;
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& e : v) {
        if (!first) out += ',';
        first = false;
        AppendValue(out, e);
      }
      out += ']';
      break;
    }
    case json::value_t::object: {
      // nlohmann's object is a std::map: keys in ascending byte order.
      out += '{';
      bool first = true;
      for (const auto& [key, value] : v.items()) {
        if (!first) out += ',';
        first = false;
        base::json::AppendString(out, key);
        out += ':';
        AppendValue(out, value);
      }
      out += '}';
      break;
    }
    default:
      out += "null";
      break;
  }
}

bool IsElevatedValue(const json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    return s == "true" || s == "1";
  }
  return false;
}

}  // namespace

PromotedArgs SplitPromotedArgs(std::string_view args) {
  json doc;
  try {
    doc = json::parse(args);
  } catch (const json::exception&) {
    return {false, std::string(args)};
  }
  if (!doc.is_object() || !doc.contains("elevated")) return {false, std::string(args)};
  PromotedArgs out;
  out.elevated = IsElevatedValue(doc["elevated"]);
  doc.erase("elevated");
  AppendValue(out.text, doc);
  return out;
}

}  // namespace toolsrv

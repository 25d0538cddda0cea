/*
 * Turns the command-line arguments into start-up overrides and the state the page reads. The
 * parser walks the arguments once; a plain switch sets its field directly, and a value flag yields
 * a setter that checks the next argument and stores it. Refused values come back as empty
 * optionals, which leave the field as it was.
 */
#include "app/launch_options.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <string_view>

#include "base/text.h"
#include "base/unicode.h"

namespace zr::app {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal float grammar: [sign] (inf | infinity | nan | digits[.digits] | .digits) [e[sign]digits].
bool is_decimal_float(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // The word must be all that follows the sign: `-inf` passes, `inf1` does not.
  std::string_view rest = s.substr(i);
  if (base::ascii_iequals(rest, "inf") || base::ascii_iequals(rest, "infinity") ||
      base::ascii_iequals(rest, "nan"))
    return true;
  std::size_t int_digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++frac_digits;
  }
  // One digit on either side of the point is enough: `5.` and `.5` pass, while `.` and a lone sign
  // fail.
  if (int_digits + frac_digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Leftover characters refuse the whole text: `720px` stops at index 3 of 5.
  return i == s.size();
}

// Command-line texts that are not valid UTF-8 cannot be stored in the
// settings file as they are; such a value is refused like any other.
std::optional<std::string> non_blank(const std::string& value) {
  if (!base::is_valid_utf8(value) || base::is_blank(value)) return std::nullopt;
  return base::trim_copy(value);
}

// Gives back the trimmed, lower-case word, so ` Dark ` is stored as `dark`.
std::optional<std::string> one_of(const std::string& value, std::initializer_list<std::string_view> words) {
  if (!base::is_valid_utf8(value)) return std::nullopt;
  std::string word = base::ascii_lower(base::trim(value));
  for (auto w : words)
    if (word == w) return word;
  return std::nullopt;
}

std::optional<double> at_least(const std::string& value, double limit) {
  auto number = parse_window_dimension(value);
  // NaN needs its own test, because `NaN < limit` is false and would let it through. Infinity
  // passes.
  if (!number || std::isnan(*number) || *number < limit) return std::nullopt;
  return number;
}

template <class T>
void set_if(std::optional<T>& field, std::optional<T> value) {
  // A refused value never clears an earlier one: `--theme dark --theme blue` leaves `dark`.
  if (value) field = std::move(value);
}

}  // namespace

// These names must stay in step with the flags that value_flag handles in parse_launch_options,
// which does not use this list.
bool is_value_flag(std::string_view arg) {
  for (std::string_view flag :
       {"--theme", "--action", "--language", "--archive-url", "--version-url", "--minecraft-dir",
        "--local-archive", "--archive-channel", "--window-width", "--window-height"})
    if (arg == flag) return true;
  return false;
}

// The optionals are tested for presence, so --no-forge counts although it stores false. Window
// size, maximized and always-on-top are left out.
bool LaunchOverrides::overrides_settings() const {
  return minecraft_dir || archive_channel || modpack_url || remote_version_url || local_archive_path ||
         language || theme || install_forge;
}

std::optional<double> parse_window_dimension(const std::string& text) {
  if (!is_decimal_float(text)) return std::nullopt;
  // from_chars ignores the locale (a window toolkit may have set one with a
  // decimal comma) but takes no leading '+'.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large for a double reads as infinity, too small as zero, as strtod would.
    bool negative = digits.front() == '-';
    // The grammar check ensures that a character follows the exponent letter, so the index stays
    // in range. `1e-999` gives 0 and `-1e999` gives minus infinity.
    bool tiny =
        digits.find_first_of("eE") != std::string_view::npos && digits[digits.find_first_of("eE") + 1] == '-';
    if (tiny) return negative ? -0.0 : 0.0;
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

LaunchOptions parse_launch_options(const std::vector<std::string>& args) {
  LaunchOptions out;
  auto& o = out.overrides;
  auto& r = out.runtime;
  using ValueFlag = std::function<void(const std::string&)>;
  // Gives the setter for a value flag, or an empty function, which tests as false in the loop
  // below, for anything else. The setters refer to `out`, so they must not outlive this call.
  auto value_flag = [&](std::string_view flag) -> ValueFlag {
    if (flag == "--theme")
      return [&](const std::string& v) { set_if(o.theme, one_of(v, {"auto", "light", "dark"})); };
    if (flag == "--action")
      return [&](const std::string& v) { set_if(r.action, one_of(v, {"install", "uninstall"})); };
    if (flag == "--language") return [&](const std::string& v) { set_if(o.language, non_blank(v)); };
    if (flag == "--archive-url") return [&](const std::string& v) { set_if(o.modpack_url, non_blank(v)); };
    if (flag == "--version-url")
      return [&](const std::string& v) { set_if(o.remote_version_url, non_blank(v)); };
    if (flag == "--minecraft-dir")
      return [&](const std::string& v) { set_if(o.minecraft_dir, non_blank(v)); };
    if (flag == "--local-archive")
      return [&](const std::string& v) { set_if(o.local_archive_path, non_blank(v)); };
    if (flag == "--archive-channel")
      return [&](const std::string& v) { set_if(o.archive_channel, one_of(v, {"beta", "release"})); };
    if (flag == "--window-width")
      return [&](const std::string& v) { set_if(o.window_width, at_least(v, 720)); };
    if (flag == "--window-height")
      return [&](const std::string& v) { set_if(o.window_height, at_least(v, 520)); };
    return nullptr;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--auto-run") {
      r.auto_run = true;
    } else if (arg == "--no-forge" || arg == "--skip-forge") {
      o.install_forge = false;
    } else if (arg == "--install-forge") {
      o.install_forge = true;
    } else if (arg == "--always-on-top") {
      o.always_on_top = true;
    } else if (arg == "--start-maximized") {
      o.start_maximized = true;
    } else if (auto take = value_flag(arg)) {
      // The next argument is consumed whatever it looks like: in `--theme --auto-run` the second
      // text is a refused theme and auto-run stays off. A value flag at the very end does nothing.
      if (i + 1 < args.size()) take(args[++i]);
    }
  }
  return out;
}

}  // namespace zr::app

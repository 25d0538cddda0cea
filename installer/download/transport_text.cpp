#include "installer/download/transport_text.h"

#include <fmt/format.h>

#include "base/text.h"

namespace zr::download {

std::string neutral_transport_text(std::string_view text) {
  static constexpr std::string_view kPhrases[] = {"content-range", "invalid archive", "cancelled by user",
                                                  "canceled by user"};
  std::string out(text);
  std::string lowered = base::ascii_lower(out);
  for (std::string_view phrase : kPhrases) {
    for (size_t at = lowered.find(phrase); at != std::string::npos; at = lowered.find(phrase, at + 1)) {
      // Break the phrase at its first separator; length and the rest stay.
      size_t sep = phrase.find_first_of(" -");
      out[at + sep] = '_';
      lowered[at + sep] = '_';
    }
  }
  // A text starting with "HTTP 4" would read as a refused request.
  if (lowered.size() >= 5 && lowered.compare(0, 5, "http ") == 0) out[4] = '_';
  return out;
}

std::string timeout_text(std::chrono::milliseconds budget, std::string_view what) {
  return fmt::format("Timed out after {} ms while {}", budget.count(), what);
}

}  // namespace zr::download

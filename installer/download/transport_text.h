#pragma once
// Texts of transport failures. The download's retry policy decides by words
// ("http 4" at the start, "invalid archive", "content-range", "cancelled by
// user"), so a transport text, which can quote a host name or a server's
// words, must never carry them by accident.
#include <chrono>
#include <string>
#include <string_view>

namespace zr::download {

// The text with every policy phrase broken up ("content-range" -> "content_range").
std::string neutral_transport_text(std::string_view text);

// "Timed out after N ms while <what>".
std::string timeout_text(std::chrono::milliseconds budget, std::string_view what);

}  // namespace zr::download

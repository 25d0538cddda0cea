#pragma once
// SQLite's binary JSON ("JSONB", SQLite 3.45 and later), read and written
// without the library, whose version here predates it. A JSONB value is one
// element (a header giving type and payload size, then the payload) that fills
// the blob exactly; numbers are stored as their text.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/result.h"

namespace zr::sqlite {

// Reads one JSONB value. Fails, naming the byte offset, on anything malformed:
// a size past its container, an element that does not fill its container, a
// reserved element type, an object key that is not a string, a number or escape
// that is not valid, nesting deeper than 1000, or a number JSON cannot hold
// (an infinite one). Strings keep their bytes; JSON5 forms are read as SQLite
// reads them. A later member with a key already seen is dropped (lookups find
// the first).
Result<nlohmann::json> decode_jsonb(std::string_view bytes);

// Writes a value as JSONB with the shortest headers: numbers as canonical text,
// strings as plain text when they need no escaping and as raw text otherwise.
// Fails on a number that is not finite.
Result<std::string> encode_jsonb(const nlohmann::json& value);

}  // namespace zr::sqlite

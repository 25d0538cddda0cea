#pragma once
// Texts of the archive extraction (the interface and the engine match on them).
namespace zr::extract::msg {

inline constexpr const char* kCancelled = "Cancelled by user";
inline constexpr const char* kOpenFailed = "Failed to open zip archive: {}";
inline constexpr const char* kPasswordRequired = "Archive password is required for encrypted entries.";
inline constexpr const char* kInvalidPassword = "Archive password is invalid or archive is unsupported: {}";
inline constexpr const char* kBlockedTraversal = "Blocked path traversal in zip entry: {}";
inline constexpr const char* kExtracting = "Extracting archive...";

}  // namespace zr::extract::msg

#pragma once
// Texts of the archive extraction (the interface and the engine match on them).
namespace zr::extract::msg {

inline constexpr const char* kOpenFailed = "Failed to open zip archive: {}";
inline constexpr const char* kPasswordRequired = "Archive password is required for encrypted entries.";
inline constexpr const char* kInvalidPassword = "Archive password is invalid or archive is unsupported: {}";
inline constexpr const char* kBlockedTraversal = "Blocked path traversal in zip entry: {}";
inline constexpr const char* kExtracting = "Extracting archive...";
// An entry whose bytes fail their CRC-32 or authentication code after the
// password was accepted: no password question (the entry's name stays out, as
// it may hold the words the interface takes for one).
// Worded to be classed with the extraction failures, never as a network one.
inline constexpr const char* kDamaged =
    "The archive is damaged: entry {} of {} failed its integrity check, so it cannot be extracted. Run setup "
    "again to fetch a fresh copy, or choose another archive.";
inline constexpr const char* kDamagedEntryLog = "Damaged archive entry: {}";
inline constexpr const char* kDamagedDiscarded =
    "Removed the damaged archive {}; the next attempt fetches it again.";
inline constexpr const char* kNoSpace =
    "Not enough free disk space to extract the archive: {} MiB needed, {} MiB free.";

}  // namespace zr::extract::msg

#pragma once
// Texts of the zip reader. The extraction tells password problems apart by their
// words: only the two password texts below contain "password"; no other text of
// the reader contains "encrypted" or "decrypt", and opening errors carry no entry
// name (a name could hold those words).
namespace zr::zip::msg {

inline constexpr const char* kPasswordRequired = "Password required for encrypted entry";
inline constexpr const char* kWrongPassword = "The password provided is incorrect";
inline constexpr const char* kUnsupportedMethod = "Unsupported compression method {}";
inline constexpr const char* kUnsupportedCipher = "Unsupported encryption scheme";
inline constexpr const char* kBadAesField = "Malformed AES extra field";

// Reading the central directory.
inline constexpr const char* kNoEndRecord = "End of central directory record not found";
inline constexpr const char* kMultiDisk = "Split or multi-disk archives are not supported";
inline constexpr const char* kEndRecordsDisagree = "The archive's end records disagree about its directory";
inline constexpr const char* kDirectoryOutside = "Central directory lies outside the archive";
inline constexpr const char* kBadDirectoryEntry = "Malformed central directory entry {}";
inline constexpr const char* kEntryCountMismatch = "Central directory holds {} entries, end record says {}";
inline constexpr const char* kTruncated = "Unexpected end of archive";
inline constexpr const char* kIndexOutOfRange = "No entry with index {}";
inline constexpr const char* kOverlappingEntries =
    "Entries {} and {} of the archive overlap (the same data twice, a possible zip bomb)";

// Opening an entry.
inline constexpr const char* kBadLocalHeader = "Malformed local file header";
inline constexpr const char* kDataOutside = "Entry data lies outside the archive";
inline constexpr const char* kStoredSizeMismatch = "Stored entry's sizes disagree";

// Reading an entry (these may name it).
inline constexpr const char* kCrcMismatch = "CRC-32 mismatch in {}";
inline constexpr const char* kAuthMismatch = "Authentication code mismatch in {}";
inline constexpr const char* kDamagedData = "Damaged compressed data in {}: {}";
inline constexpr const char* kTooLong = "Entry {} yields more bytes than its declared size";
inline constexpr const char* kTooShort = "Entry {} ends before its declared size";
inline constexpr const char* kTruncatedData = "Compressed data of {} ends early";
inline constexpr const char* kTooLarge = "Entry {} is larger than {} bytes";
inline constexpr const char* kCipherFailure = "Cipher failure reading {}";

}  // namespace zr::zip::msg

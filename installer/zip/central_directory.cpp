#include "installer/zip/central_directory.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <optional>

#include "installer/zip/entry_names.h"
#include "installer/zip/le.h"
#include "installer/zip/messages.h"

namespace zr::zip {
namespace {

constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kLocatorSize = 20;
constexpr size_t kCentralSize = 46;
constexpr size_t kMaxComment = 0xFFFF;
constexpr uint16_t kMethodAes = 99;

struct EndRecord {
  uint64_t position = 0;  // of the record that ends the directory (ZIP64 end record when present)
  uint64_t entries = 0;
  uint64_t cd_size = 0;
  uint64_t cd_offset = 0;
  bool zip64 = false;
  std::string comment;
};

// Finds the classic end record: the last signature in the file's tail, as
// other readers take it, also when its comment runs past the end of the file
// (the comment is then cut there). Passing over such a record for an earlier
// signature would read an archive no other reader sees.
Result<uint64_t> find_end_record(const ByteSource& source, std::string& tail, uint64_t& tail_start) {
  uint64_t size = source.size();
  if (size < kEndSize) return fail(msg::kNoEndRecord);
  uint64_t span = std::min<uint64_t>(size, kEndSize + kMaxComment);
  tail_start = size - span;
  tail.resize(span);
  if (auto st = source.read_at(tail_start, tail.data(), tail.size()); !st)
    return std::move(st).take_failure();
  const auto* p = reinterpret_cast<const unsigned char*>(tail.data());
  for (size_t i = span - kEndSize + 1; i-- > 0;) {
    if (le32(p + i) == kEndSig) return tail_start + i;
  }
  return fail(msg::kNoEndRecord);
}

// The classic record's values as stored, before any ZIP64 record replaces them.
struct ClassicEnd {
  uint16_t disk = 0, cd_disk = 0, here = 0, total = 0;
  uint32_t cd_size = 0, cd_offset = 0;

  bool needs_zip64() const {
    return disk == 0xFFFF || cd_disk == 0xFFFF || here == 0xFFFF || total == 0xFFFF ||
           cd_size == 0xFFFFFFFF || cd_offset == 0xFFFFFFFF;
  }
};

// The ZIP64 end record the locator at `locator_pos` points to: at the stated
// offset, or, with a prefix in front of the archive, right before the locator.
// None when no record with its signature is there; `locator` says whether
// the locator's signature was.
std::optional<uint64_t> find_zip64_end(const ByteSource& source, uint64_t locator_pos, unsigned char* rec,
                                       unsigned char* loc, bool& locator) {
  locator = source.read_at(locator_pos, loc, kLocatorSize).ok() && le32(loc) == kZip64LocatorSig;
  if (!locator) return std::nullopt;
  auto record_at = [&](uint64_t at) {
    return source.read_at(at, rec, kZip64EndSize).ok() && le32(rec) == kZip64EndSig &&
           le64(rec + 4) >= kZip64EndSize - 12;
  };
  uint64_t stated = le64(loc + 8);
  if (stated <= locator_pos && locator_pos - stated >= kZip64EndSize && record_at(stated)) return stated;
  if (locator_pos >= kZip64EndSize && record_at(locator_pos - kZip64EndSize)) {
    return locator_pos - kZip64EndSize;
  }
  return std::nullopt;
}

// Where the directory may be, in the order to try. A ZIP64 end record that
// agrees with every classic field not at its maximum is used as other readers
// use it, also when the classic record alone would do (the directory then ends
// at the ZIP64 record, not at the classic one). ZIP64 records that do not check
// out are passed over for the classic record, whose directory may then end at
// them, at the classic record, or where its own offset and size say.
struct Candidates {
  std::vector<EndRecord> ends;
  bool records_disagree = false;
};

Result<Candidates> end_candidates(const ByteSource& source, uint64_t pos, const ClassicEnd& classic,
                                  const EndRecord& classic_end) {
  Candidates out;
  unsigned char loc[kLocatorSize], rec[kZip64EndSize];
  bool locator = false;
  auto rec_pos =
      pos >= kLocatorSize ? find_zip64_end(source, pos - kLocatorSize, rec, loc, locator) : std::nullopt;
  auto classic_at = [&](uint64_t end_pos) {
    EndRecord e = classic_end;
    e.position = end_pos;
    return e;
  };
  bool classic_one_disk = (classic.disk == 0 || classic.disk == 0xFFFF) &&
                          (classic.cd_disk == 0 || classic.cd_disk == 0xFFFF) &&
                          classic.here == classic.total;
  if (rec_pos) {
    uint64_t entries_here = le64(rec + 24), entries = le64(rec + 32);
    uint64_t cd_size = le64(rec + 40), cd_offset = le64(rec + 48);
    // Some writers let a classic field wrap instead of setting it to its maximum.
    bool agrees = (classic.here == 0xFFFF || classic.here == static_cast<uint16_t>(entries_here)) &&
                  (classic.total == 0xFFFF || classic.total == static_cast<uint16_t>(entries)) &&
                  (classic.cd_size == 0xFFFFFFFF || classic.cd_size == static_cast<uint32_t>(cd_size)) &&
                  (classic.cd_offset == 0xFFFFFFFF || classic.cd_offset == static_cast<uint32_t>(cd_offset));
    if (agrees) {
      if (le32(loc + 4) != 0 || le32(loc + 16) > 1 || le32(rec + 16) != 0 || le32(rec + 20) != 0 ||
          entries_here != entries) {
        return fail(msg::kMultiDisk);
      }
      EndRecord e = classic_end;
      e.position = *rec_pos;
      e.entries = entries;
      e.cd_size = cd_size;
      e.cd_offset = cd_offset;
      e.zip64 = true;
      out.ends.push_back(std::move(e));
      // Bytes that only look like ZIP64 records (a name's tail) must not hide
      // the classic record's own directory.
      if (!classic.needs_zip64() && classic_one_disk) out.ends.push_back(classic_at(pos));
      return out;
    }
  }
  if (rec_pos || locator) {
    out.records_disagree = true;
    // A locator's signature alone proves nothing (it may be bytes of a name):
    // the classic record is tried where it stands first.
    if (!rec_pos && !classic.needs_zip64() && classic_one_disk) out.ends.push_back(classic_at(pos));
    if (classic.needs_zip64()) {
      if (out.ends.empty()) return fail(msg::kEndRecordsDisagree);
      return out;
    }
    if (!classic_one_disk) return fail(msg::kMultiDisk);
    if (rec_pos) out.ends.push_back(classic_at(*rec_pos));
    if (rec_pos) out.ends.push_back(classic_at(pos));
    uint64_t stated_end = uint64_t{classic.cd_offset} + classic.cd_size;
    if (stated_end < pos && (!rec_pos || stated_end != *rec_pos)) out.ends.push_back(classic_at(stated_end));
    return out;
  }
  if (!classic_one_disk) return fail(msg::kMultiDisk);
  out.ends.push_back(classic_at(pos));
  return out;
}

Result<Candidates> read_end(const ByteSource& source) {
  std::string tail;
  uint64_t tail_start = 0;
  auto found = find_end_record(source, tail, tail_start);
  if (!found) return std::move(found).take_failure();
  uint64_t pos = *found;
  const auto* p = reinterpret_cast<const unsigned char*>(tail.data()) + (pos - tail_start);
  ClassicEnd classic{le16(p + 4), le16(p + 6), le16(p + 8), le16(p + 10), le32(p + 12), le32(p + 16)};
  EndRecord end;
  end.position = pos;
  end.entries = classic.total;
  end.cd_size = classic.cd_size;
  end.cd_offset = classic.cd_offset;
  size_t comment_room = tail.size() - static_cast<size_t>(pos - tail_start) - kEndSize;
  end.comment.assign(reinterpret_cast<const char*>(p + kEndSize),
                     std::min<size_t>(le16(p + 20), comment_room));
  return end_candidates(source, pos, classic, end);
}

struct ExtraFields {
  bool aes = false;
  uint16_t aes_version = 0;
  uint8_t aes_strength = 0;
  uint16_t aes_method = 0;
  std::optional<std::string> unicode_name;
};

// Applies the ZIP64 extended information to the fields stored as all ones.
bool apply_zip64(const unsigned char* data, size_t len, EntryInfo& e, uint32_t usize32, uint32_t csize32,
                 uint32_t offset32) {
  size_t at = 0;
  auto take = [&](uint64_t& field) {
    if (at + 8 > len) return false;
    field = le64(data + at);
    at += 8;
    return true;
  };
  if (usize32 == 0xFFFFFFFF && !take(e.uncompressed_size)) return false;
  if (csize32 == 0xFFFFFFFF && !take(e.compressed_size)) return false;
  if (offset32 == 0xFFFFFFFF && !take(e.local_header_offset)) return false;
  return true;
}

// Walks the extra records; malformed trailing bytes end the walk. A field at
// its maximum without a ZIP64 record holds that value itself; a ZIP64 record
// too short for the fields it stands for is refused.
bool read_extras(const unsigned char* x, size_t len, EntryInfo& e, uint32_t usize32, uint32_t csize32,
                 uint32_t offset32, ExtraFields& out) {
  bool zip64_done = false;
  size_t at = 0;
  while (at + 4 <= len) {
    uint16_t id = le16(x + at), size = le16(x + at + 2);
    const unsigned char* d = x + at + 4;
    if (at + 4 + size > len) break;
    if (id == 0x0001 && !zip64_done) {
      if (!apply_zip64(d, size, e, usize32, csize32, offset32)) return false;
      zip64_done = true;
    } else if (id == 0x9901 && size >= 7) {
      out.aes = true;
      out.aes_version = le16(d);
      out.aes_strength = d[4];
      out.aes_method = le16(d + 5);
      if (d[2] != 'A' || d[3] != 'E') out.aes_version = 0;
    } else if (id == 0x7075 && size >= 5 && d[0] == 1) {
      uint32_t name_crc = le32(d + 1);
      uint32_t actual = static_cast<uint32_t>(
          crc32(0, reinterpret_cast<const Bytef*>(e.raw_name.data()), static_cast<uInt>(e.raw_name.size())));
      if (name_crc == actual) out.unicode_name = std::string(reinterpret_cast<const char*>(d + 5), size - 5u);
    }
    at += 4u + size;
  }
  return true;
}

void set_encryption(EntryInfo& e, const ExtraFields& x) {
  bool flagged = (e.flags & 0x0001) != 0;
  bool strong = (e.flags & 0x0040) != 0;
  if (e.method == kMethodAes) {
    if (!flagged || !x.aes || strong) {
      e.encryption = Encryption::unsupported;
      return;
    }
    e.encryption = Encryption::aes;
    e.aes_version = x.aes_version;
    e.aes_strength = x.aes_strength;
    e.method = x.aes_method;
  } else if (flagged) {
    e.encryption = strong ? Encryption::unsupported : Encryption::traditional;
  }
}

Result<EntryInfo> parse_entry(const unsigned char* p, size_t avail, size_t index, size_t& used) {
  auto bad = [&] { return fail(fmt::format(fmt::runtime(msg::kBadDirectoryEntry), index)); };
  if (avail < kCentralSize || le32(p) != kCentralSig) return bad();
  size_t name_len = le16(p + 28), extra_len = le16(p + 30), comment_len = le16(p + 32);
  used = kCentralSize + name_len + extra_len + comment_len;
  if (used > avail) return bad();
  EntryInfo e;
  e.version_made_by = le16(p + 4);
  e.flags = le16(p + 8);
  e.method = le16(p + 10);
  e.dos_time = le16(p + 12);
  e.dos_date = le16(p + 14);
  e.crc32 = le32(p + 16);
  uint32_t csize32 = le32(p + 20), usize32 = le32(p + 24), offset32 = le32(p + 42);
  e.compressed_size = csize32;
  e.uncompressed_size = usize32;
  e.local_header_offset = offset32;
  e.external_attributes = le32(p + 38);
  e.raw_name.assign(reinterpret_cast<const char*>(p + kCentralSize), name_len);
  ExtraFields extras;
  if (!read_extras(p + kCentralSize + name_len, extra_len, e, usize32, csize32, offset32, extras)) {
    return bad();
  }
  set_encryption(e, extras);
  e.name = entry_name(e.raw_name, e.flags, e.version_made_by, extras.unicode_name);
  return e;
}

// The directory an end record describes, when it is there as described.
Result<Directory> directory_at(const ByteSource& source, EndRecord& end) {
  if (end.cd_size > end.position || end.cd_offset > end.position - end.cd_size) {
    return fail(msg::kDirectoryOutside);
  }
  Directory dir;
  dir.comment = end.comment;
  // The directory ends where the end record starts; any gap is a prefix.
  dir.prefix = end.position - end.cd_size - end.cd_offset;
  std::string cd(static_cast<size_t>(end.cd_size), '\0');
  if (auto st = source.read_at(end.cd_offset + dir.prefix, cd.data(), cd.size()); !st) {
    return std::move(st).take_failure();
  }
  // A directory entry takes at least 46 bytes, which bounds the claimed count.
  dir.entries.reserve(static_cast<size_t>(std::min<uint64_t>(end.entries, cd.size() / kCentralSize)));
  const auto* p = reinterpret_cast<const unsigned char*>(cd.data());
  size_t at = 0;
  while (at < cd.size()) {
    if (cd.size() - at < 4 || le32(p + at) != kCentralSig) break;
    size_t used = 0;
    auto entry = parse_entry(p + at, cd.size() - at, dir.entries.size(), used);
    if (!entry) return std::move(entry).take_failure();
    dir.entries.push_back(std::move(entry.value()));
    at += used;
  }
  uint64_t count = dir.entries.size();
  // Writers without ZIP64 let the 16-bit count wrap past 65,535 entries.
  bool count_ok = count == end.entries || (!end.zip64 && (count & 0xFFFF) == end.entries);
  if (!count_ok) {
    return fail(fmt::format(fmt::runtime(msg::kEntryCountMismatch), count, end.entries));
  }
  return dir;
}

}  // namespace

Result<Directory> read_directory(const ByteSource& source) {
  auto candidates = read_end(source);
  if (!candidates) return std::move(candidates).take_failure();
  std::optional<Failure> first_failure;
  for (auto& end : candidates->ends) {
    auto dir = directory_at(source, end);
    // End records that contradict each other prove nothing about an empty archive.
    if (dir && (!candidates->records_disagree || !dir->entries.empty())) return dir;
    if (!first_failure) {
      first_failure = dir ? fail(msg::kEndRecordsDisagree) : std::move(dir).take_failure();
    }
  }
  return std::move(*first_failure);
}

}  // namespace zr::zip

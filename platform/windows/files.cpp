#include "platform/files.h"

#include "platform/windows/windows_api.h"
// After windows.h: these need its types.
#include <aclapi.h>
#include <fmt/format.h>
#include <sddl.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/common/replace_sibling.h"
#include "platform/windows/wide.h"

namespace zr::platform {
namespace {

std::atomic<unsigned> sibling_counter{0};

// 0, or the system's error.
DWORD write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr)) return GetLastError();
    bytes.remove_prefix(written);
  }
  return 0;
}

// Makes the folder and its missing parents, on the \\?\ form.
DWORD make_folders(const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES)
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : ERROR_DIRECTORY;
  const auto cut = folder.find_last_of(L'\\');
  // Never above the drive or the share: "\\?\C:\" or "\\?\UNC\server\share".
  if (cut != std::wstring::npos && cut > 7) {
    const std::wstring parent = folder.substr(0, cut);
    if (parent.size() > 6 && !parent.ends_with(L":")) {
      if (const DWORD err = make_folders(parent); err != 0) return err;
    }
  }
  if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return GetLastError();
  return 0;
}

using Sid = std::vector<BYTE>;

Sid copy_sid(PSID sid) {
  Sid out(GetLengthSid(sid));
  CopySid(static_cast<DWORD>(out.size()), out.data(), sid);
  return out;
}

// Who this process is: its user, and the default owner of what it makes (an
// elevated administrator's new files belong to the Administrators group).
struct Identity {
  Sid user;
  Sid owner;
};

Result<Identity> token_identity() {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return fail(win::last_error_text());
  win::Handle token(raw);
  auto query = [&](TOKEN_INFORMATION_CLASS what, std::vector<BYTE>& buffer) {
    DWORD size = 0;
    GetTokenInformation(token.h, what, nullptr, 0, &size);
    buffer.resize(size);
    return size > 0 && GetTokenInformation(token.h, what, buffer.data(), size, &size);
  };
  std::vector<BYTE> user, owner;
  if (!query(TokenUser, user) || !query(TokenOwner, owner)) return fail(win::last_error_text());
  return Identity{copy_sid(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid),
                  copy_sid(reinterpret_cast<TOKEN_OWNER*>(owner.data())->Owner)};
}

struct LocalFreer {
  void operator()(void* p) const { LocalFree(p); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreer>;

// Full control for the user and SYSTEM and for no one else, not inherited
// from the folder above: the counterpart of mode 0700 (folders, whose new
// contents inherit it) and 0600 (files).
Result<SecurityDescriptor> private_security(const Sid& user, bool folder) {
  LPWSTR user_text = nullptr;
  if (!ConvertSidToStringSidW(const_cast<BYTE*>(user.data()), &user_text))
    return fail(win::last_error_text());
  const std::wstring flags = folder ? L"OICI" : L"";
  const std::wstring sddl = L"D:P(A;" + flags + L";FA;;;" + user_text + L")(A;" + flags + L";FA;;;SY)";
  LocalFree(user_text);
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    return fail(win::last_error_text());
  }
  return SecurityDescriptor(sd);
}

bool same_sid(PSID sid, const Sid& other) { return EqualSid(sid, const_cast<BYTE*>(other.data())) != 0; }

// Whether the access list lets in only this user, its default owner and
// SYSTEM (denials only narrow it). No list at all lets everyone in.
bool is_private(PACL dacl, const Identity& me) {
  if (!dacl) return false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(dacl, i, &ace)) return false;
    const auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) continue;
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) return false;
    PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
    if (!same_sid(sid, me.user) && !same_sid(sid, me.owner) && !IsWellKnownSid(sid, WinLocalSystemSid))
      return false;
  }
  return true;
}

}  // namespace

std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
  const unsigned n = sibling_counter.fetch_add(1, std::memory_order_relaxed);
  const std::string suffix =
      fmt::format(".{:x}{:04x}.tmp", static_cast<unsigned>(GetCurrentProcessId()), n & 0xffffu);
  std::wstring name = path.filename().wstring();
  // A name the file system took must keep a temporary name it takes too: the
  // name is cut (never inside a surrogate pair) so the whole fits in 255 units.
  constexpr std::size_t kNameMax = 255;
  if (name.size() + suffix.size() > kNameMax) {
    std::size_t keep = kNameMax - suffix.size();
    if (keep > 0 && name[keep] >= 0xDC00 && name[keep] <= 0xDFFF) --keep;
    name.resize(keep);
  }
  name.append(suffix.begin(), suffix.end());
  return path.parent_path() / name;
}

// A mode that gives group and others nothing (0600) makes the file private to
// this user; any other mode lets it take its folder's access list. The rename
// keeps the new file's own list, so it is set when the temporary is made.
std::optional<ReplaceFailure> replace_file(const std::filesystem::path& path, std::string_view bytes,
                                           const ReplaceOptions& options) {
  auto failure = [](ReplaceStage stage, DWORD err) {
    return ReplaceFailure{stage, {static_cast<int>(err), std::system_category()}};
  };
  SecurityDescriptor security;
  if ((options.mode & 077) == 0) {
    auto me = token_identity();
    if (!me.ok()) return failure(ReplaceStage::write_temporary, GetLastError());
    auto made = private_security(me.value().user, false);
    if (!made.ok()) return failure(ReplaceStage::write_temporary, GetLastError());
    security = std::move(made).value();
  }
  SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), security.get(), FALSE};
  win::Handle out;
  std::filesystem::path temp;
  auto create = [&] {
    out.reset(CreateFileW(win::long_path(temp).c_str(), GENERIC_WRITE, 0, security ? &attributes : nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  };
  if (options.fixed_sibling) {
    temp = fixed_sibling_cleared(path);
    create();
    if (!out.valid()) return failure(ReplaceStage::write_temporary, GetLastError());
  }
  for (int attempt = 0; attempt < 16 && !out.valid(); ++attempt) {
    temp = temporary_sibling(path);
    create();
    if (!out.valid() && GetLastError() != ERROR_FILE_EXISTS)
      return failure(ReplaceStage::write_temporary, GetLastError());
  }
  if (!out.valid()) return failure(ReplaceStage::write_temporary, ERROR_FILE_EXISTS);
  auto abandon = [&](ReplaceStage stage, DWORD err) {
    out.reset();
    DeleteFileW(win::long_path(temp).c_str());
    return failure(stage, err);
  };
  if (const DWORD err = write_all(out.h, bytes); err != 0) return abandon(ReplaceStage::write_temporary, err);
  if (options.sync && !FlushFileBuffers(out.h)) return abandon(ReplaceStage::sync_temporary, GetLastError());
  if (!CloseHandle(out.release())) return abandon(ReplaceStage::sync_temporary, GetLastError());
  if (options.rename) {
    if (const std::error_code err = options.rename(temp, path)) {
      DeleteFileW(win::long_path(temp).c_str());
      return ReplaceFailure{ReplaceStage::rename, err};
    }
    return std::nullopt;
  }
  DWORD flags = MOVEFILE_REPLACE_EXISTING;
  if (options.sync) flags |= MOVEFILE_WRITE_THROUGH;
  if (!MoveFileExW(win::long_path(temp).c_str(), win::long_path(path).c_str(), flags))
    return abandon(ReplaceStage::rename, GetLastError());
  return std::nullopt;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  // Others may keep writing or renaming the file while we read it.
  win::Handle in(CreateFileW(win::long_path(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.valid()) return fail(win::last_error_text());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(in.h, &info)) return fail(win::last_error_text());
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(win::last_error_text(ERROR_DIRECTORY));
  std::string content;
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > 0 && size < (std::uint64_t{1} << 32)) content.reserve(static_cast<std::size_t>(size));
  char buffer[65536];
  while (true) {
    DWORD n = 0;
    if (!ReadFile(in.h, buffer, sizeof buffer, &n, nullptr)) return fail(win::last_error_text());
    if (n == 0) break;
    content.append(buffer, n);
  }
  return content;
}

bool may_add_entries(const std::filesystem::path&) { return true; }

std::error_code add_entries_refusal(const std::filesystem::path&) { return {}; }

bool is_own_folder(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, ec));
}

Status ensure_private_dir(const std::filesystem::path& path) {
  const std::wstring target = win::long_path(path);
  auto me = token_identity();
  if (!me.ok()) return std::move(me).take_failure();
  auto security = private_security(me.value().user, true);
  if (!security.ok()) return std::move(security).take_failure();
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
    const DWORD err = GetLastError();
    if (err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND) return fail(win::last_error_text(err));
    const auto cut = target.find_last_of(L'\\');
    if (cut != std::wstring::npos && cut > 7 && !target.substr(0, cut).ends_with(L":")) {
      if (const DWORD made = make_folders(target.substr(0, cut)); made != 0)
        return fail(win::last_error_text(made));
    }
    // Private from the start: nobody else can get in before the checks below.
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), security.value().get(), FALSE};
    if (!CreateDirectoryW(target.c_str(), &attributes) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return fail(win::last_error_text());
    }
  }
  // Every check and the change go through one handle to the folder itself, so
  // a link put in its place meanwhile is seen, never followed.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
  win::Handle dir(
      CreateFileW(target.c_str(), READ_CONTROL | WRITE_DAC, share, nullptr, OPEN_EXISTING, flags, nullptr));
  bool can_narrow = true;
  if (!dir.valid() && GetLastError() == ERROR_ACCESS_DENIED) {
    // Someone else's folder may refuse WRITE_DAC; its owner is still readable.
    can_narrow = false;
    dir.reset(CreateFileW(target.c_str(), READ_CONTROL, share, nullptr, OPEN_EXISTING, flags, nullptr));
  }
  if (!dir.valid()) return fail(win::last_error_text());
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(dir.h, &info)) return fail(win::last_error_text());
  // Symbolic links and junctions alike are reparse points.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    return fail(fmt::format("Refusing the folder {}: it is a symbolic link.", base::path_text(path)));
  }
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(win::last_error_text(ERROR_DIRECTORY));
  PSID owner = nullptr;
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR current = nullptr;
  if (const DWORD err =
          GetSecurityInfo(dir.h, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                          &owner, nullptr, &dacl, nullptr, &current);
      err != ERROR_SUCCESS) {
    return fail(win::last_error_text(err));
  }
  SecurityDescriptor current_owner(current);
  if (!owner || (!same_sid(owner, me.value().user) && !same_sid(owner, me.value().owner))) {
    return fail(fmt::format("Refusing the folder {}: it belongs to another user.", base::path_text(path)));
  }
  if (is_private(dacl, me.value())) return {};
  if (!can_narrow) return fail(win::last_error_text(ERROR_ACCESS_DENIED));
  if (!SetKernelObjectSecurity(dir.h, DACL_SECURITY_INFORMATION, security.value().get())) {
    return fail(win::last_error_text());
  }
  return {};
}

}  // namespace zr::platform

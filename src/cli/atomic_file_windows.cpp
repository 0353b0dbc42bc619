#include <windows.h>
// after windows.h
#include <sddl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "cli/atomic_file.h"
#include "cli/windows_text.h"

namespace pwc {
namespace {

// The code is fetched before the other strings are built, since later system calls may overwrite
// it.
std::string LastError(const char* what = nullptr) {
  const std::string reason = SystemErrorText(GetLastError());
  return what != nullptr ? std::string(what) + ": " + reason : reason;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return handle_; }
  HANDLE Release() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return handle;
  }
  // True also when there was nothing to close. The handle is given up even if closing fails, so
  // the destructor does not try again.
  bool Close() {
    const bool closed = !Valid() || CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

enum class Kind { Absent, File, Folder, Other };

// What stands at name, also through a link: a file on a disk, a folder, or a device (NUL, COM1,
// a printer's interface path), found out without reading from it or writing to it.
Kind KindAt(const std::wstring& name) {
  const Handle probe(CreateFileW(name.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!probe.Valid()) {
    return GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES ? Kind::Absent : Kind::Other;
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (GetFileType(probe.Get()) != FILE_TYPE_DISK ||
      GetFileInformationByHandle(probe.Get(), &information) == 0) {
    return Kind::Other;
  }
  return (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::File;
}

// A name that is no exact text: with U+FFFD in place of an unpaired surrogate (startup_windows.cpp
// keeps its own three bytes) it would name another file.
constexpr char kNotExactName[] =
    "the name holds an unpaired surrogate or bytes that are not UTF-8, which no file name holds";

// A path that is, or whose name beside it would be, MAX_PATH long or longer opens only in its
// extended form, "\\?\C:\..." or "\\?\UNC\server\...".
std::wstring ExtendedIfLong(const std::wstring& name) {
  constexpr std::size_t kBesideIt = 10;  // what the temporary name adds
  if (name.starts_with(L"\\\\?\\") || name.starts_with(L"\\\\.\\")) return name;
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return name;
  std::wstring full(size, L'\0');
  full.resize(GetFullPathNameW(name.c_str(), size, full.data(), nullptr));
  if (full.size() + kBesideIt < MAX_PATH || full.starts_with(L"\\\\.\\")) return name;
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// Why the file at name, when there is one, may not be replaced: a write in place would fail on
// it (read-only, denied, held without sharing). The read-only attribute alone refuses it, as a
// copy would not keep it.
std::optional<std::string> NotWritableInPlace(const std::wstring& name) {
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return SystemErrorText(ERROR_ACCESS_DENIED);
  const Handle inPlace(CreateFileW(name.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!inPlace.Valid()) return LastError();
  return std::nullopt;
}

// The name beside the file's own, at most this long with the dot before it and the suffix behind,
// as a name may have at most 255 UTF-16 units.
constexpr std::size_t kTemporaryNameRoom = 255 - 1 - 9;

// The first units of base, at most room of them, not ending between the two of a surrogate pair.
std::wstring ShortenedTo(const std::wstring& base, std::size_t room) {
  if (base.size() <= room) return base;
  std::size_t end = room;
  if (end > 0 && base[end - 1] >= 0xD800 && base[end - 1] <= 0xDBFF) --end;
  return base.substr(0, end);
}

// Security that lets in the user running printer-wifi and nobody else, inherited from nothing.
class OwnerOnly {
 public:
  OwnerOnly() {
    HANDLE token = nullptr;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) == 0) return;
    DWORD size = 0;
    // Asks for the size alone: the call fails by design and leaves the needed number of bytes in
    // size.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    wchar_t* sid = nullptr;
    if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) != 0 &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid) != 0) {
      // P shuts out entries inherited from the folder, and the single entry allows (A) full file
      // access (FA) to this user's SID.
      const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
      ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                           &descriptor_, nullptr);
      LocalFree(sid);
    }
    CloseHandle(token);
  }
  ~OwnerOnly() { LocalFree(descriptor_); }
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  // Nothing when the user could not be found out.
  SECURITY_ATTRIBUTES* Attributes() {
    // The result points into this object, which must therefore outlive its use. FALSE keeps child
    // processes from inheriting the handle.
    attributes_ = {sizeof attributes_, descriptor_, FALSE};
    return descriptor_ != nullptr ? &attributes_ : nullptr;
  }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

// ".NAME.1a2b3c4d" beside the file, made anew: nobody else can have it open.
Handle CreateBeside(const std::wstring& directory, const std::wstring& base,
                    SECURITY_ATTRIBUTES* security, std::wstring& temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[20];
    std::swprintf(suffix, sizeof suffix / sizeof *suffix, L".%08lx",
                  (GetCurrentProcessId() * 2654435761u) ^ GetTickCount() ^ (counter++ * 40503u));
    temporary = directory;
    temporary += L'.';
    temporary += ShortenedTo(base, kTemporaryNameRoom);
    temporary += suffix;
    Handle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, security, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.Valid() || GetLastError() != ERROR_FILE_EXISTS) return Handle(file.Release());
  }
  return Handle(INVALID_HANDLE_VALUE);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile takes a 32-bit count, so large data goes in pieces of at most 1 MiB: 2.5 MiB takes
    // pieces of 1, 1 and 0.5 if each is written in full.
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    if (WriteFile(file, bytes.data(), chunk, &written, nullptr) == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

std::optional<std::string> WriteFileAtomically(const std::string& fileName, std::string_view bytes,
                                               FileAccess access) {
  const std::optional<std::wstring> exact = ExactWideFromUtf8(fileName);
  if (!exact) return std::string(kNotExactName);
  const std::wstring target = ExtendedIfLong(*exact);
  if (const Kind kind = KindAt(target); kind != Kind::Absent && kind != Kind::File) {
    return std::string("not a regular file");
  }
  if (auto problem = NotWritableInPlace(target)) return problem;
  const std::size_t slash = target.find_last_of(L"\\/:");
  const std::wstring directory = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
  const std::wstring base = target.substr(directory.size());
  if (base.empty()) return std::string("not a regular file");

  OwnerOnly ownerOnly;
  SECURITY_ATTRIBUTES* security = nullptr;
  if (access == FileAccess::Private) {
    security = ownerOnly.Attributes();
    if (security == nullptr) return LastError("cannot make it private");
  }
  std::wstring temporary;
  Handle file = CreateBeside(directory, base, security, temporary);
  if (!file.Valid()) return LastError("cannot create a file beside it");
  std::optional<std::string> error;
  // On disk before the rename, so that a crash leaves the old file or the whole new one.
  if (!WriteAll(file.Get(), bytes) || FlushFileBuffers(file.Get()) == 0) error = LastError();
  if (!file.Close() && !error) error = LastError();
  if (!error) {
    const bool exists = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    // A usual profile takes over the permissions of the one it replaces, as a write in place.
    const bool replaced = access == FileAccess::Usual && exists &&
                          ReplaceFileW(target.c_str(), temporary.c_str(), nullptr,
                                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    if (!replaced && MoveFileExW(temporary.c_str(), target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
      error = LastError("cannot replace it");
    }
  }
  if (error) DeleteFileW(temporary.c_str());
  return error;
}

std::optional<std::string> ReadFileStart(const std::string& fileName, std::size_t limit,
                                         std::string& bytes) {
  const std::optional<std::wstring> exact = ExactWideFromUtf8(fileName);
  if (!exact) return std::string(kNotExactName);
  const std::wstring name = ExtendedIfLong(*exact);
  // A device's read may wait for ever: only a file on a disk is read.
  switch (KindAt(name)) {
    case Kind::Folder:
      return std::string("file to open is a directory");
    case Kind::Other:
      return std::string("not a regular file");
    case Kind::Absent:
    case Kind::File:
      break;
  }
  const Handle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) return LastError();
  bytes.resize(limit);
  std::size_t count = 0;
  while (count < limit) {
    DWORD got = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(limit - count, 1u << 20));
    if (ReadFile(file.Get(), bytes.data() + count, chunk, &got, nullptr) == 0) return LastError();
    if (got == 0) break;
    count += got;
  }
  bytes.resize(count);
  return std::nullopt;
}

}  // namespace pwc

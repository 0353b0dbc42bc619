// Profiles on Windows: UTF-8 names as the system's UTF-16 ones, replaced whole, private when they
// hold the password, and nothing left beside them.

#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cli/atomic_file.h"
#include "platform/wide_text.h"
#include "windows_temp_folder.h"

namespace pwc {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

class WindowsFileTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(temp.made()); }

  std::vector<std::wstring> Names() const { return temp.Names(); }

  std::string Contents(const std::wstring& name) const {
    std::string bytes;
    EXPECT_EQ(ReadFileStart(Utf8FromWide(folder + L"\\" + name), 4096, bytes), std::nullopt);
    return bytes;
  }

  const TempFolder temp{L"profiles"};
  const std::wstring folder = temp.path();
  const std::string folderUtf8 = Utf8FromWide(folder);
};

TEST_F(WindowsFileTest, WritesAndReplacesAProfileUnderItsUnicodeName) {
  // The UTF-8 bytes spell the same name as the wide strings below; read in another code page they
  // would come out as a different name in Names().
  const std::string target = folderUtf8 + "\\caf\xC3\xA9-\xE5\x8D\xB0.json";
  ASSERT_EQ(WriteFileAtomically(target, R"({"ssid": "Old"})", FileAccess::Usual), std::nullopt);
  ASSERT_EQ(WriteFileAtomically(target, R"({"ssid": "New"})", FileAccess::Usual), std::nullopt);
  EXPECT_THAT(Names(), ElementsAre(L"caf\u00e9-\u5370.json"));
  EXPECT_EQ(Contents(L"caf\u00e9-\u5370.json"), R"({"ssid": "New"})");

  std::string start;
  // The limit cuts the read: 5 of the 15 bytes come back, without an error.
  ASSERT_EQ(ReadFileStart(target, 5, start), std::nullopt);
  EXPECT_EQ(start, R"({"ssi)");
}

TEST_F(WindowsFileTest, RefusesWhatIsNoFileAndLeavesNothingBehind) {
  ASSERT_NE(CreateDirectoryW((folder + L"\\sub").c_str(), nullptr), 0);
  // A directory, a device name and a path with no file name after the separator: each is refused
  // with the same words.
  for (const std::string& target : {folderUtf8 + "\\sub", std::string("NUL"), folderUtf8 + "\\"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(WriteFileAtomically(target, "{}", FileAccess::Usual), "not a regular file");
  }
  EXPECT_THAT(Names(), ElementsAre(L"sub"));
  RemoveDirectoryW((folder + L"\\sub").c_str());

  std::string bytes;
  EXPECT_EQ(ReadFileStart(folderUtf8, 10, bytes), "file to open is a directory");
  const auto missing = ReadFileStart(folderUtf8 + "\\missing.json", 10, bytes);
  // Only that there is a reason is checked, not its wording.
  ASSERT_TRUE(missing.has_value());
  EXPECT_THAT(*missing, testing::Not(testing::IsEmpty()));
}

// Who the file's access list lets in, other than Windows itself (SYSTEM, which Wine shows for
// every file): "self" for the user running the test, "other" for anyone else.
std::vector<std::string> LetIn(const std::wstring& path) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {"no access list"};
  }
  HANDLE token = nullptr;
  OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  const PSID self = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  unsigned char system[SECURITY_MAX_SID_SIZE];
  DWORD systemSize = sizeof system;
  CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize);
  // No list at all lets everyone in.
  std::vector<std::string> in{dacl == nullptr ? "everyone" : ""};
  if (dacl != nullptr) in.clear();
  for (WORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    GetAce(dacl, i, &ace);
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    auto* sid = const_cast<DWORD*>(&allowed->SidStart);
    if (EqualSid(sid, system) != 0) continue;
    in.push_back(EqualSid(sid, self) != 0 ? "self" : "other");
  }
  LocalFree(descriptor);
  return in;
}

// Lets everyone read and write the file, as a profile shared in a folder might.
bool OpenToEveryone(const std::wstring& path) {
  unsigned char everyone[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof everyone;
  if (CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size) == 0) return false;
  EXPLICIT_ACCESSW entry{};
  entry.grfAccessPermissions = GENERIC_READ | GENERIC_WRITE;
  entry.grfAccessMode = GRANT_ACCESS;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
  PACL list = nullptr;
  if (SetEntriesInAclW(1, &entry, nullptr, &list) != ERROR_SUCCESS) return false;
  const DWORD set =
      SetNamedSecurityInfoW(const_cast<LPWSTR>(path.c_str()), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION, nullptr, nullptr, list, nullptr);
  LocalFree(list);
  return set == ERROR_SUCCESS;
}

// With the password the file lets in its user and nobody else, whatever the folder passes on
// and whoever the file it replaces let in. (Wine's ReplaceFileW keeps nothing of the replaced
// file, so only Windows shows a private profile that went through it.)
TEST_F(WindowsFileTest, AProfileWithThePasswordIsPrivateToItsUser) {
  for (const bool overAnOpenOne : {false, true}) {
    SCOPED_TRACE(overAnOpenOne ? "over a profile everyone may read" : "a new file");
    const std::wstring name = L"full.json";
    const std::wstring path = folder + L"\\" + name;
    if (overAnOpenOne) {
      ASSERT_EQ(WriteFileAtomically(Utf8FromWide(path), "{}", FileAccess::Usual), std::nullopt);
      ASSERT_TRUE(OpenToEveryone(path));
      ASSERT_THAT(LetIn(path), testing::Contains("other"));
    }
    ASSERT_EQ(WriteFileAtomically(Utf8FromWide(path), R"({"password": "x"})", FileAccess::Private),
              std::nullopt);
    EXPECT_THAT(LetIn(path), ElementsAre("self"));
    EXPECT_EQ(Contents(name), R"({"password": "x"})");
    EXPECT_THAT(Names(), ElementsAre(name));
    DeleteFileW(path.c_str());
  }
}

// The name holds the old profile or the new one at every moment of a write. (A usual profile goes
// through ReplaceFileW, which Wine does in two moves, the old file out of the way first.)
TEST_F(WindowsFileTest, APrivateProfileReplacesTheOldOneInOneStep) {
  const std::wstring path = folder + L"\\full.json";
  ASSERT_EQ(WriteFileAtomically(Utf8FromWide(path), "{}", FileAccess::Usual), std::nullopt);
  std::atomic<bool> writing{true};
  std::atomic<int> looks{0};
  std::atomic<int> missing{0};
  std::thread reader([&] {
    while (writing) {
      if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) ++missing;
      ++looks;
    }
  });
  while (looks == 0) std::this_thread::yield();
  for (int i = 0; i < 50; ++i) {
    const auto error =
        WriteFileAtomically(Utf8FromWide(path), R"({"password": "x"})", FileAccess::Private);
    EXPECT_EQ(error, std::nullopt);
    if (error) break;
  }
  writing = false;
  reader.join();
  EXPECT_EQ(missing, 0) << "of " << looks << " looks";
  EXPECT_THAT(Names(), ElementsAre(L"full.json"));
}

}  // namespace
}  // namespace pwc

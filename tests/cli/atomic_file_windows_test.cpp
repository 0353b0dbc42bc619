// Profiles on Windows: UTF-8 names as the system's UTF-16 ones, replaced whole, private when they
// hold the password, and nothing left beside them.

#include <windows.h>
// after windows.h
#include <aclapi.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/atomic_file.h"

namespace pwc {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Gives each test an empty folder of its own, kept as a wide path for the Windows calls and as
// UTF-8 for the functions under test. Names() serves both the checks for leftovers and the
// cleanup.
class WindowsFileTest : public testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    wchar_t name[32];
    swprintf(name, 32, L"profiles-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    folder = std::wstring(temp) + name;
    ASSERT_NE(CreateDirectoryW(folder.c_str(), nullptr), 0);
    folderUtf8 = Utf8(folder);
  }
  void TearDown() override {
    // DeleteFileW removes files only and RemoveDirectoryW needs an empty folder, so a test that
    // makes a subfolder has to remove it itself.
    for (const std::wstring& name : Names()) DeleteFileW((folder + L"\\" + name).c_str());
    RemoveDirectoryW(folder.c_str());
  }

  static std::string Utf8(const std::wstring& text) {
    // Four bytes for each UTF-16 unit is more than UTF-8 needs (three at most). The lengths are
    // passed, so no terminator is counted, and the resize cuts the text to the bytes written.
    std::string utf8(text.size() * 4, '\0');
    utf8.resize(static_cast<std::size_t>(
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                            static_cast<int>(utf8.size()), nullptr, nullptr)));
    return utf8;
  }

  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = found.cFileName;
      if (name != L"." && name != L"..") names.push_back(name);
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
    return names;
  }

  std::string Contents(const std::wstring& name) const {
    std::string bytes;
    EXPECT_EQ(ReadFileStart(Utf8(folder + L"\\" + name), 4096, bytes), std::nullopt);
    return bytes;
  }

  std::wstring folder;
  std::string folderUtf8;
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

// With the password the file lets in its user and nobody else, whatever the folder passes on.
TEST_F(WindowsFileTest, AProfileWithThePasswordIsPrivateToItsUser) {
  const std::wstring name = L"full.json";
  ASSERT_EQ(WriteFileAtomically(folderUtf8 + "\\full.json", "{}", FileAccess::Private),
            std::nullopt);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // dacl points into descriptor, so descriptor is freed only after the last entry is looked at.
  ASSERT_EQ(GetNamedSecurityInfoW((folder + L"\\" + name).c_str(), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                  &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  // A null DACL would grant everyone full access.
  ASSERT_NE(dacl, nullptr);
  HANDLE token = nullptr;
  ASSERT_NE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token), 0);
  DWORD size = 0;
  // The first call has no buffer and only reports the size needed; self later points into user,
  // which therefore has to live through the loop.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> user(size);
  ASSERT_NE(GetTokenInformation(token, TokenUser, user.data(), size, &size), 0);
  CloseHandle(token);
  const PSID self = reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
  // Windows itself (SYSTEM) may keep its access; Wine shows it for every file.
  unsigned char system[SECURITY_MAX_SID_SIZE];
  DWORD systemSize = sizeof system;
  ASSERT_NE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize), 0);
  bool selfAllowed = false;
  for (WORD i = 0; i < dacl->AceCount; ++i) {
    void* ace = nullptr;
    ASSERT_NE(GetAce(dacl, i, &ace), 0);
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    // The SID lies inside the entry, starting at SidStart, so the address of that member is the
    // SID.
    auto* sid = const_cast<DWORD*>(&allowed->SidStart);
    ASSERT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    selfAllowed = selfAllowed || EqualSid(sid, self) != 0;
    EXPECT_TRUE(EqualSid(sid, self) != 0 || EqualSid(sid, system) != 0) << "entry " << i;
  }
  // An empty list would pass the loop, though it lets nobody in.
  EXPECT_TRUE(selfAllowed);
  LocalFree(descriptor);
  EXPECT_THAT(Names(), ElementsAre(name));
}

}  // namespace
}  // namespace pwc

// printer-wifi.exe beside a printer of printer-sim --wine, started by this test inside the prefix
// with words that no Unix command line carries (an unpaired surrogate), beside a program that
// holds the printer; and the files it writes and reads, by name. Each test runs under its own
// printer-sim with one printer (tests/cli/CMakeLists.txt).

#include <windows.h>
// after windows.h
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/atomic_file.h"
#include "cli/windows_text.h"
#include "config/config_protocol.h"
#include "link/prn_channel.h"
#include "link/usb_prn.h"
#include "platform/wide_text.h"
#include "windows_temp_folder.h"

namespace pwc {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

constexpr char kPrinter[] =
    "\\\\?\\usb#vid_0483&pid_5740#sim1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
constexpr wchar_t kPrinterWide[] =
    L"\\\\?\\usb#vid_0483&pid_5740#sim1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// The program as Wine names it: the build's path below the drive Z:, which is /.
std::wstring ProgramPath() {
  std::wstring path = L"Z:";
  for (const char c : std::string(PRINTER_WIFI_EXE)) path += c == '/' ? L'\\' : wchar_t(c);
  return path;
}

std::string FileContents(const std::wstring& name) {
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(none)";
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0 && got > 0) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return bytes;
}

bool PutFile(const std::wstring& name, const std::string& bytes) {
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
      written == bytes.size();
  CloseHandle(file);
  return ok;
}

struct Finished {
  int code = -1;    // -1: did not end within its time, or did not start
  std::string how;  // when it did not end as a program ends: what the test saw
  std::string out;
  std::string err;
};

// Runs printer-wifi.exe with words, in folder, standard output and error to files; stopped when
// it has not ended within wait.
Finished RunIn(const TempFolder& folder, const std::vector<std::wstring>& words,
               std::chrono::milliseconds wait = std::chrono::seconds(30)) {
  std::wstring line = L"\"" + ProgramPath() + L"\"";
  for (const std::wstring& word : words) line += L" \"" + word + L"\"";
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const std::wstring outName = folder / L"stdout.txt";
  const std::wstring errName = folder / L"stderr.txt";
  const auto create = [&](const std::wstring& name) {
    return CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherited,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE out = create(outName);
  const HANDLE err = create(errName);
  const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                &inherited, OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  Finished finished;
  if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     folder.path().c_str(), &startup, &process) != 0) {
    const DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(wait.count()));
    DWORD code = 0;
    if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &code) != 0) {
      finished.code = static_cast<int>(code);
      if (code > 255) finished.how = "exit code " + std::to_string(code);
    } else {
      finished.how = "wait " + std::to_string(waited) + ", error " + std::to_string(GetLastError());
      TerminateProcess(process.hProcess, 255);
      WaitForSingleObject(process.hProcess, INFINITE);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    finished.how =
        "not started: error " + std::to_string(GetLastError()) +
        (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE ? ", no output file" : "");
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  finished.out = FileContents(outName);
  finished.err = FileContents(errName);
  DeleteFileW(outName.c_str());
  DeleteFileW(errName.c_str());
  return finished;
}

// While one program has the printer open, another is refused as on Linux, before it sends
// anything, and the first one's exchanges go on undisturbed; the presence test, which the
// window runs between its workflows, still finds the printer.
TEST(ExeUnderWine, OneProgramAtATimeOnAPrinter) {
  const TempFolder folder(L"exe-under-wine");
  UsbPrn holder;
  ASSERT_TRUE(holder.OpenPath(kPrinter));

  const Finished refused = RunIn(folder, {L"read"});
  EXPECT_EQ(refused.code, 5) << refused.err << refused.how;
  EXPECT_THAT(refused.err, StartsWith(std::string("printer-wifi: device busy (another program has "
                                                  "it open): ") +
                                      kPrinter + " is held by another program"));
  EXPECT_EQ(refused.out, "");
  UsbPrn another;
  EXPECT_EQ(another.OpenPath(kPrinter).failure, Failure::Busy);
  EXPECT_TRUE(another.Probe());

  PrnChannel channel(holder);
  std::int32_t mode = -1;
  const Result got = GetConfigInt(channel, kKeyMode, mode);
  EXPECT_TRUE(got) << Reason(got);
  EXPECT_EQ(mode, 0);

  holder.Close();
  const Finished read = RunIn(folder, {L"read"});
  EXPECT_EQ(read.code, 0) << read.err << read.how;
  EXPECT_THAT(read.out, HasSubstr("ssid:       PrinterNet\n"));
  ASSERT_TRUE(another.OpenPath(kPrinter));
}

// A profile is read only from a file on a disk: a device's read would wait for ever.
TEST(ExeUnderWine, ApplyTakesItsProfileOnlyFromAFile) {
  const TempFolder folder(L"exe-under-wine");
  const struct {
    std::wstring file;
    std::string reason;  // empty: any refusal, as long as it comes
  } cases[] = {
      {kPrinterWide, std::string("cannot read ") + kPrinter + ": not a regular file"},
      {L"NUL", "cannot read NUL: not a regular file"},
      {L"COM1", ""},
  };
  for (const auto& [file, reason] : cases) {
    SCOPED_TRACE(Utf8FromWide(file));
    const Finished run =
        RunIn(folder, {L"apply", file, L"--device", kPrinterWide}, std::chrono::seconds(20));
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_THAT(run.err, HasSubstr(reason));
  }
}

// An unpaired surrogate, which Windows allows in a command line, is no character of any name:
// taken as U+FFFD it would name another file. The file of that other name is left alone.
TEST(ExeUnderWine, AFileNameWithAnUnpairedSurrogateIsRefused) {
  const TempFolder folder(L"exe-under-wine");
  ASSERT_TRUE(PutFile(folder / L"prof\uFFFD.json", R"({"ssid": "Other"})"));
  const std::wstring lone(1, wchar_t(0xD800));

  const Finished applied = RunIn(folder, {L"apply", L"prof" + lone + L".json", L"--check"});
  EXPECT_EQ(applied.code, 2) << applied.out;
  EXPECT_THAT(applied.err, HasSubstr("printer-wifi: cannot read prof\\xed\\xa0\\x80.json: the "
                                     "name holds an unpaired surrogate"));

  const Finished exported = RunIn(folder, {L"export", L"out" + lone + L".json"});
  EXPECT_EQ(exported.code, 1) << exported.out;
  EXPECT_THAT(exported.err, HasSubstr("printer-wifi: cannot write out\\xed\\xa0\\x80.json: the "
                                      "name holds an unpaired surrogate"));
  EXPECT_THAT(folder.Names(), testing::ElementsAre(L"prof\uFFFD.json"));
}

// A profile that could not be written in place is not replaced, and keeps its attribute.
TEST(ExeUnderWine, AReadOnlyProfileIsNotReplaced) {
  const TempFolder folder(L"exe-under-wine");
  const std::wstring name = folder / L"ro.json";
  ASSERT_TRUE(PutFile(name, "old"));
  ASSERT_NE(SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  for (const FileAccess access : {FileAccess::Usual, FileAccess::Private}) {
    // The system's words for it: "Access is denied" on Windows, "Access denied" under Wine.
    EXPECT_EQ(WriteFileAtomically(Utf8FromWide(name), "{}", access),
              SystemErrorText(ERROR_ACCESS_DENIED));
  }
  EXPECT_EQ(FileContents(name), "old");
  EXPECT_NE(GetFileAttributesW(name.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_THAT(folder.Names(), testing::ElementsAre(L"ro.json"));
}

// Names as long as Windows allows are written and replaced, whatever the folder's path adds; the
// name beside them is cut to fit.
TEST(ExeUnderWine, ProfilesWithTheLongestNamesAreWritten) {
  const TempFolder folder(L"exe-under-wine");
  for (const std::size_t length : {250u, 255u}) {
    SCOPED_TRACE(length);
    const std::wstring base = std::wstring(length - 5, L'p') + L".json";
    const std::string name = Utf8FromWide(folder / base);
    ASSERT_EQ(WriteFileAtomically(name, "old", FileAccess::Usual), std::nullopt);
    ASSERT_EQ(WriteFileAtomically(name, "new", FileAccess::Usual), std::nullopt);
    std::string read;
    ASSERT_EQ(ReadFileStart(name, 16, read), std::nullopt);
    EXPECT_EQ(read, "new");
  }
  EXPECT_EQ(folder.Names().size(), 2u);
}

}  // namespace
}  // namespace pwc

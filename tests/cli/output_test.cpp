// What printer-wifi leaves in files and prints: a profile replaced whole, private when it holds
// the password; values from a printer escaped for the terminal; profiles of a bounded size.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <iterator>
#include <string>

#include "cli/failure_report.h"
#include "cli_fixture.h"

namespace pwc {
namespace {

using printer_sim::PrinterSettings;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

constexpr char kPrinterPassword[] = "secret123";  // PrinterSettings' default
constexpr char kOldProfile[] = R"({"ssid": "Old-Net"})";

std::string Contents(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(none)");
}

void Put(const QString& fileName, const char* text, mode_t mode) {
  QFile file(fileName);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  file.close();
  ASSERT_EQ(::chmod(QFile::encodeName(fileName).constData(), mode), 0);
}

struct stat Lstat(const QString& fileName) {
  struct stat status {};
  EXPECT_EQ(::lstat(QFile::encodeName(fileName).constData(), &status), 0);
  return status;
}

std::string ReadFd(int fd) {
  std::string text(4096, '\0');
  const ssize_t count = ::pread(fd, text.data(), text.size(), 0);
  text.resize(count > 0 ? static_cast<std::size_t>(count) : 0);
  return text;
}

class ExportTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    Attach(0x5740);
  }
  QStringList Names() const {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  }

  QTemporaryDir dir;
  QString target = dir.filePath("office.json");
};

// The password goes into a new file that nobody else could ever open: not into the old one,
// which a reader may hold open, another user may own, or a link may stand for.
TEST_F(ExportTest, PasswordGoesOnlyIntoANewPrivateFile) {
  const QString elsewhere = dir.filePath("elsewhere.json");
  const struct {
    const char* name;
    bool link;  // target is a link to elsewhere, else a world-readable file
  } cases[] = {{"world-readable file", false}, {"symbolic link", true}};
  for (const auto& [name, link] : cases) {
    SCOPED_TRACE(name);
    QFile::remove(target);
    Put(link ? elsewhere : target, kOldProfile, 0666);
    if (link) {
      ASSERT_TRUE(QFile::link(elsewhere, target));
    }
    const int reader = ::open(QFile::encodeName(link ? elsewhere : target).constData(), O_RDONLY);
    ASSERT_GE(reader, 0);

    const CliRun run = Run({"export", target, "--include-password"});
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_THAT(run.out, HasSubstr("(password included)"));
    const struct stat written = Lstat(target);
    EXPECT_TRUE(S_ISREG(written.st_mode));
    EXPECT_EQ(written.st_mode & 0777, 0600u);
    EXPECT_THAT(Contents(target), HasSubstr(kPrinterPassword));
    EXPECT_EQ(ReadFd(reader), kOldProfile);  // the old file, not the new content
    ::close(reader);
    if (link) {
      EXPECT_EQ(Contents(elsewhere), kOldProfile);
      EXPECT_EQ(Lstat(elsewhere).st_mode & 0777, 0666u);
    }
  }
  EXPECT_THAT(Names(), ElementsAre("elsewhere.json", "office.json"));  // nothing left behind
}

// Without the password the file keeps the mode it had, or gets the usual one; still replaced whole.
TEST_F(ExportTest, WithoutThePasswordKeepsTheModeAndIsStillReplacedWhole) {
  Put(target, kOldProfile, 0640);
  const int reader = ::open(QFile::encodeName(target).constData(), O_RDONLY);
  ASSERT_EQ(Run({"export", target}).code, kExitOk);
  EXPECT_EQ(Lstat(target).st_mode & 0777, 0640u);
  EXPECT_EQ(ReadFd(reader), kOldProfile);
  ::close(reader);
  EXPECT_THAT(Contents(target), HasSubstr("PrinterNet"));

  const mode_t mask = ::umask(027);
  const QString fresh = dir.filePath("fresh.json");
  const CliRun run = Run({"export", fresh});
  ::umask(mask);
  ASSERT_EQ(run.code, kExitOk) << run.err;
  EXPECT_EQ(Lstat(fresh).st_mode & 0777, 0640u);
}

// A failed export leaves the old profile as it was and nothing beside it.
TEST_F(ExportTest, FailureLeavesTheOldFile) {
  Put(target, kOldProfile, 0600);
  const QString toDevice = dir.filePath("device.json");
  ASSERT_TRUE(QFile::link("/dev/null", toDevice));

  // The disk fills up after 16 bytes of the new profile.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{16, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const CliRun full = Run({"export", target, "--include-password"});
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(full.code, kExitFailure);
  EXPECT_THAT(full.err, HasSubstr("cannot write " + target.toStdString() + ": "));
  EXPECT_EQ(Contents(target), kOldProfile);

  // Not a file that can be replaced: refused, the link left alone.
  const CliRun device = Run({"export", toDevice});
  EXPECT_EQ(device.code, kExitFailure);
  EXPECT_THAT(device.err, HasSubstr("not a regular file"));
  EXPECT_TRUE(S_ISLNK(Lstat(toDevice).st_mode));
  EXPECT_THAT(Names(), ElementsAre("device.json", "office.json"));
}

// A link stands for the file it names; one into /proc or /dev (/dev/stdout, /proc/self/fd/1)
// names whatever the opener has open, and one to what is no regular file leads nowhere that a
// profile belongs: each is left alone, as is a FIFO or a socket in the target's place, and the
// file behind them keeps its content.
TEST_F(ExportTest, LinksIntoProcOrDevAndWhatIsNoFileAreLeftAlone) {
  const QString behind = dir.filePath("r.json");
  Put(behind, kOldProfile, 0644);
  const int open = ::open(QFile::encodeName(behind).constData(), O_RDWR);
  ASSERT_GE(open, 0);
  const QString fd = QString::number(open);
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString socketName = dir.filePath("socket");
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray socketPath = QFile::encodeName(socketName);
  ASSERT_LT(static_cast<std::size_t>(socketPath.size()), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const struct {
    const char* name;
    QString linkTo;  // empty: the name is what was made above
    const char* reason;
  } cases[] = {
      {"stdout", "/proc/self/fd/" + fd, "a link into /proc or /dev"},
      {"devfd", "/dev/fd/" + fd, "a link into /proc or /dev"},
      {"chain", dir.filePath("stdout"), "a link into /proc or /dev"},
      {"relative", "../../../../../../../../../../../proc/self/fd/" + fd,
       "a link into /proc or /dev"},
      {"to-fifo", fifo, "a link to what is not a regular file"},
      {"dangling", dir.filePath("missing.json"), "a link to what is not a regular file"},
      {"fifo", {}, "not a regular file"},
      {"socket", {}, "not a regular file"},
  };
  for (const auto& [name, linkTo, reason] : cases) {
    SCOPED_TRACE(name);
    const QString path = dir.filePath(name);
    if (!linkTo.isEmpty()) {
      ASSERT_EQ(
          ::symlink(QFile::encodeName(linkTo).constData(), QFile::encodeName(path).constData()), 0);
    }
    const mode_t type = Lstat(path).st_mode & S_IFMT;
    const CliRun run = Run({"export", path});
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_THAT(run.err, HasSubstr("cannot write " + path.toStdString() + ": " + reason));
    EXPECT_EQ(Lstat(path).st_mode & S_IFMT, type);
    EXPECT_EQ(Contents(behind), kOldProfile);
  }
  ::close(listener);
  ::close(open);
  EXPECT_EQ(Names().size(), std::size(cases) + 1);  // nothing left beside them
}

// Control characters as the terminal would take them: C0 but the line end, DEL, and C1 (UTF-8
// C2 80 ... C2 9F).
std::string RawControls(const std::string& text) {
  std::string found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if ((byte < 0x20 && byte != '\n') || byte == 0x7F || c1) found.push_back(text[c1 ? ++i : i]);
  }
  return found;
}

// A hostile printer's SSID must not retitle the terminal or forge a line; --json carries it as
// it is.
TEST_F(CliTest, ValuesFromThePrinterArePrintedEscaped) {
  PrinterSettings hostile;
  hostile.ssid = "\x1b]0;owned\x07Lab\r\nmode:       AP";
  hostile.password = "pw\x1b[2J\x9b";
  auto& printer = Attach(0x5740, hostile);
  const struct {
    QStringList arguments;
    const char* shown;
  } cases[] = {
      {{"read"}, "ssid:       \\x1b]0;owned\\x07Lab\\x0d\\x0amode:       AP\n"},
      {{"read", "--show-password"}, "password:   pw\\x1b[2J\\x9b\n"},
      {{"write", "--no-restart"}, "the printer's SSID \"\\x1b]0;owned\\x07Lab\\x0d\\x0amode:"},
  };
  for (const auto& [arguments, shown] : cases) {
    SCOPED_TRACE(arguments.join(' ').toStdString());
    const CliRun run = Run(arguments);
    EXPECT_THAT(run.out + run.err, HasSubstr(shown));
    EXPECT_THAT(RawControls(run.out + run.err), IsEmpty());
  }
  const QJsonObject json =
      QJsonDocument::fromJson(QByteArray::fromStdString(Run({"read", "--json"}).out)).object();
  EXPECT_EQ(json["ssid"].toString(), QString::fromLatin1(hostile.ssid.c_str()));

  // The four characters \x1b read apart from an escaped ESC.
  hostile.ssid = "\\x1b";
  printer.SetSettings(hostile);
  EXPECT_THAT(Run({"read"}).out, HasSubstr("ssid:       \\\\x1b\n"));
}

// apply /dev/zero must not read until the memory runs out.
TEST_F(CliTest, ProfilesAreRefusedAbove64KiB) {
  auto& printer = Attach(0x5740);
  const QTemporaryDir dir;
  const auto profile = [&dir](const char* name, const QByteArray& json, qsizetype size) {
    const QString fileName = dir.filePath(name);
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json + QByteArray(size - json.size(), ' '));
    return fileName;
  };
  const QByteArray json = R"({"ssid": "Large"})";
  const struct {
    QString fileName;
    int code;
  } cases[] = {
      {"/dev/zero", kExitUsage},
      {profile("over.json", json, 64 * 1024 + 1), kExitUsage},
      {profile("limit.json", json, 64 * 1024), kExitOk},
  };
  for (const auto& [fileName, code] : cases) {
    SCOPED_TRACE(fileName.toStdString());
    const CliRun run = Run({"apply", fileName, "--no-restart"});
    EXPECT_EQ(run.code, code) << run.err;
    if (code != kExitOk) {
      EXPECT_THAT(run.err, HasSubstr("larger than 64 KiB: not a profile"));
    }
  }
  EXPECT_EQ(printer.current().ssid, "Large");
}

}  // namespace
}  // namespace pwc

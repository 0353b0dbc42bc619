/*
 * Escapes text before it is printed and keeps track of whether printed bytes got out. Printable
 * walks its text one UTF-8 character at a time, while the helpers before it decide what is hidden,
 * how an escape is spelled and when a backslash needs doubling. FileOutput sets up no buffer of
 * its own: characters and blocks go through Put to the C stream, and the first failure stays in
 * error_. OutputError flushes before it asks for that reason, since stdio may hold bytes whose
 * loss shows only then.
 */
#include "cli/output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/latin1_text.h"

namespace pwc {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Controls (Cc), invisible format characters (Cf) and the line and paragraph separators.
bool Hidden(char32_t code) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range kHidden[] = {
      {0x0000, 0x001F},   {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x0600, 0x0605},
      {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},
      {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
      {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
      {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},
      {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  for (const Range& range : kHidden) {
    if (code >= range.first && code <= range.last) return true;
  }
  return false;
}

bool IsHexDigit(char character) {
  return (character >= '0' && character <= '9') || (character >= 'a' && character <= 'f') ||
         (character >= 'A' && character <= 'F');
}

// Whether what follows a backslash looks like the rest of one of Printable's escapes.
bool ReadsAsEscape(std::string_view rest) {
  const std::size_t digits = rest.starts_with('x') ? 2 : rest.starts_with('u') ? 4 : 0;
  return digits > 0 && rest.size() > digits &&
         std::all_of(rest.begin() + 1, rest.begin() + 1 + static_cast<std::ptrdiff_t>(digits),
                     IsHexDigit);
}

void AppendEscape(std::string& out, char32_t code, bool byte) {
  // A raw byte takes the two-digit form whatever its value, as does a code up to 0xFF. U+200B
  // takes four digits, with shifts 12, 8, 4 and 0, and U+E0001 takes five.
  out += byte || code <= 0xFF ? "\\x" : "\\u";
  const int digits = byte || code <= 0xFF ? 2 : code <= 0xFFFF ? 4 : 5;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kHex[(code >> shift) & 0xF]);
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  while (!text.empty()) {
    const auto [code, length] = FrontCharacter(text);
    if (length == 0) {
      AppendEscape(printable, static_cast<unsigned char>(text.front()), true);
      text.remove_prefix(1);
      continue;
    }
    if (code == '\\') {
      // Backslashes the text holds are doubled where they stand before what reads as an escape
      // (\x1b, \u200b), so that the text never passes for one; elsewhere, as in a Windows
      // device path (\\?\usb#...), they stay as they are.
      const std::size_t run = std::min(text.find_first_not_of('\\'), text.size());
      const std::string_view rest = text.substr(run);
      // At the end of the text nothing follows the run, so an ordinary 'a' stands in and trailing
      // backslashes are not doubled.
      const Utf8Character next = rest.empty() ? Utf8Character{'a', 1} : FrontCharacter(rest);
      const bool beforeEscape = ReadsAsEscape(rest) || next.length == 0 || Hidden(next.code);
      printable.append(beforeEscape ? 2 * run : run, '\\');
      text.remove_prefix(run);
      continue;
    }
    if (Hidden(code)) {
      AppendEscape(printable, code, false);
    } else {
      printable.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  return printable;
}

bool FileOutput::Failed(std::string reason) {
  if (!error_) error_ = std::move(reason);
  return false;
}

bool FileOutput::Put(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) < bytes.size()) {
    return Failed(std::strerror(errno));
  }
  return true;
}

bool FileOutput::Flush() {
  return std::fflush(file_) == 0 || Failed(std::strerror(errno));
}

FileOutput::int_type FileOutput::overflow(int_type character) {
  // End-of-file carries no character to write; not_eof turns it into a value that means success.
  if (traits_type::eq_int_type(character, traits_type::eof()))
    return traits_type::not_eof(character);
  const char byte = traits_type::to_char_type(character);
  return Put(std::string_view(&byte, 1)) ? character : traits_type::eof();
}

std::streamsize FileOutput::xsputn(const char* bytes, std::streamsize count) {
  // A partial write counts as 0, which makes the ostream above mark itself bad.
  return Put(std::string_view(bytes, static_cast<std::size_t>(count))) ? count : 0;
}

int FileOutput::sync() {
  return Flush() ? 0 : -1;
}

std::optional<std::string> OutputError(std::ostream& stream) {
  stream.flush();
  // The buffer's reason comes before the stream's state, so a loss is still reported after the
  // stream's flags were cleared.
  if (const auto* file = dynamic_cast<const FileOutput*>(stream.rdbuf()); file && file->error()) {
    return file->error();
  }
  if (stream.good()) return std::nullopt;
  return std::string("write error");
}

}  // namespace pwc

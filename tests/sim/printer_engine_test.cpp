/*
 * Drives the simulated printer's protocol logic directly, with byte vectors in memory and no
 * device or second process. Bytes from the host go to FrameAssembler, which cuts them into frames;
 * PrinterEngine turns one frame into one answer and keeps two sets of settings, current and
 * stored. TakeFault and ShapeAnswer then pick a fault and bend the answer into the chunks to send,
 * and AnswerFrame joins these steps for a single request. Expected bytes are written out
 * literally, so a change in layout or byte order shows up here. Tests build their own engine and
 * fault list, so they share only the constants below.
 */
#include "printer_engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "answer_faults.h"
#include "request_frames.h"

namespace {

using printer_sim::Bytes;
using printer_sim::FrameAssembler;
using printer_sim::PrinterEngine;
using printer_sim::PrinterSettings;
using request_frames::Get;
using request_frames::Set;
using testing::ElementsAre;

// An answer is a code, a 16-bit length with the low byte first, then that many bytes. A set that
// worked echoes its command 0x30 with length 0.
const Bytes kOk{0x30, 0x00, 0x00};
const Bytes kRefused{0xEE, 0x00, 0x00};

// The terminating NUL is not copied; callers append {0x00} where the protocol wants one, or leave
// it out to build a bad frame.
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The frames as the tool sends them, byte for byte.
const Bytes kGetMode{0x1F, 0x52, 0x13, 0x00, 0x20, 0x00, 0x57, 0x49, 0x46, 0x49, 0x5F, 0x43,
                     0x4F, 0x4E, 0x46, 0x49, 0x47, 0x5F, 0x4D, 0x4F, 0x44, 0x45, 0x00};
// The length at offset 2 counts everything after itself: 0x1B = 27 = command 1 + valueType 1 + two
// length fields 4 + name 17 + value 4, so the frame has 31 bytes. The name length 0x11 includes
// the NUL.
const Bytes kSetModeOne{0x1F, 0x52, 0x1B, 0x00, 0x30, 0x00, 0x11, 0x00, 0x04, 0x00, 0x57,
                        0x49, 0x46, 0x49, 0x5F, 0x43, 0x4F, 0x4E, 0x46, 0x49, 0x47, 0x5F,
                        0x4D, 0x4F, 0x44, 0x45, 0x00, 0x01, 0x00, 0x00, 0x00};
// A command has the shape of a set with value length 0: 0x15 = 21 = 6 + 15 for the name with its
// NUL.
const Bytes kCommit{0x1F, 0x52, 0x15, 0x00, 0x30, 0x12, 0x0F, 0x00, 0x00, 0x00, 0x72, 0x65, 0x67,
                    0x5F, 0x76, 0x61, 0x6C, 0x75, 0x65, 0x5F, 0x73, 0x61, 0x76, 0x65, 0x00};
const Bytes kReset{0x1F, 0x52, 0x12, 0x00, 0x30, 0x02, 0x0C, 0x00, 0x00, 0x00, 0x70,
                   0x6F, 0x77, 0x65, 0x72, 0x5F, 0x72, 0x65, 0x73, 0x65, 0x74, 0x00};

// The key must come back in Answer::key as well, because faults are chosen by it.
struct GetCase {
  std::uint8_t type;
  std::string key;
  Bytes answer;
};

TEST(PrinterEngine, AnswersEveryGetWithTheValueItKeeps) {
  PrinterSettings settings;
  settings.mode = 2;
  // A negative integer travels as 32-bit two's complement, so -1 is read back as four 0xFF bytes.
  settings.encryption = -1;
  // Bytes above 0x7F, which are not valid UTF-8 here, must come back unchanged.
  settings.password = "\x80\xFF";
  // Addresses are sent at the length they are kept, not padded to four bytes: two bytes here give
  // length 2, and the empty netmask gives length 0.
  settings.ipAddress = {10, 1};
  settings.netmask = {};
  PrinterEngine engine(settings);
  const GetCase cases[] = {
      {0x00, "WIFI_CONFIG_MODE", {0x20, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00}},
      {0x01, "WIFI_CONFIG_SSID", Cat({{0x20, 0x0B, 0x00}, Text("PrinterNet"), {0x00}})},
      {0x00, "WIFI_CONFIG_ENCRYPT", {0x20, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
      {0x01, "WIFI_CONFIG_PASSWORD", {0x20, 0x03, 0x00, 0x80, 0xFF, 0x00}},
      {0x03, "WIFI_CONFIG_IPADDRESS", {0x20, 0x02, 0x00, 0x0A, 0x01}},
      {0x03, "WIFI_CONFIG_NETMASK", {0x20, 0x00, 0x00}},
      {0x03, "WIFI_CONFIG_GATEWAY", {0x20, 0x04, 0x00, 0xC0, 0xA8, 0x01, 0x01}},
  };
  for (const GetCase& get : cases) {
    const printer_sim::Answer answer = engine.Handle(Get(get.type, get.key));
    EXPECT_EQ(answer.bytes, get.answer) << get.key;
    EXPECT_EQ(answer.key, get.key);
    EXPECT_FALSE(answer.reset);
  }
  // The same question from the literal frame, so that the result does not rest on the Get helper
  // alone.
  EXPECT_EQ(engine.Handle(kGetMode).bytes, Bytes({0x20, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00}));
}

TEST(PrinterEngine, SetChangesTheCurrentValueOnly) {
  PrinterEngine engine;
  EXPECT_EQ(engine.Handle(kSetModeOne).bytes, kOk);
  EXPECT_EQ(engine.Handle(Set(0x00, "WIFI_CONFIG_ENCRYPT", {0xFF, 0xFF, 0xFF, 0xFF})).bytes, kOk);
  // A lone NUL is a valid empty string; a value with no bytes at all is refused, as the malformed
  // frames further down show.
  EXPECT_EQ(engine.Handle(Set(0x01, "WIFI_CONFIG_SSID", {0x00})).bytes, kOk);
  EXPECT_EQ(engine.Handle(Set(0x01, "WIFI_CONFIG_PASSWORD", Cat({Text("p\xE9"), {0x00}}))).bytes,
            kOk);
  EXPECT_EQ(engine.Handle(Set(0x03, "WIFI_CONFIG_IPADDRESS", {0xC0, 0xA8, 0x01, 0x64})).bytes, kOk);
  EXPECT_EQ(engine.Handle(Set(0x03, "WIFI_CONFIG_GATEWAY", {0x0A, 0x0B})).bytes, kOk);

  const PrinterSettings& current = engine.current();
  EXPECT_EQ(current.mode, 1);
  EXPECT_EQ(current.encryption, -1);
  EXPECT_EQ(current.ssid, "");
  EXPECT_EQ(current.password, "p\xE9");
  EXPECT_THAT(current.ipAddress, ElementsAre(192, 168, 1, 100));
  EXPECT_THAT(current.gateway, ElementsAre(0x0A, 0x0B));
  // Nothing was committed, so the stored set still equals the defaults after six accepted changes.
  EXPECT_EQ(engine.stored(), PrinterSettings{});
  // Length 3 is two text bytes plus the NUL, which is sent but not kept in the setting.
  EXPECT_EQ(engine.Handle(Get(0x01, "WIFI_CONFIG_PASSWORD")).bytes,
            Bytes({0x20, 0x03, 0x00, 'p', 0xE9, 0x00}));
}

TEST(PrinterEngine, CommitStoresAndResetRestartsWithTheStoredValues) {
  PrinterEngine engine;
  engine.Handle(kSetModeOne);
  const printer_sim::Answer commit = engine.Handle(kCommit);
  EXPECT_EQ(commit.bytes, kOk);
  EXPECT_EQ(commit.key, "reg_value_save");
  EXPECT_FALSE(commit.reset);
  EXPECT_EQ(engine.stored().mode, 1);

  // Changed after the commit, so this name is in the current set only and must be lost at the
  // restart, while mode 1 survives.
  engine.Handle(Set(0x01, "WIFI_CONFIG_SSID", Cat({Text("Unsaved"), {0x00}})));
  const printer_sim::Answer reset = engine.Handle(kReset);
  EXPECT_EQ(reset.bytes, kOk);
  EXPECT_EQ(reset.key, "power_reset");
  EXPECT_TRUE(reset.reset);
  EXPECT_EQ(engine.current().ssid, "Unsaved") << "values change only when the printer restarts";
  // Handling the reset frame only marks the answer; the stored values become current in this
  // separate call.
  engine.PowerCycle();
  EXPECT_EQ(engine.current().mode, 1);
  EXPECT_EQ(engine.current().ssid, "PrinterNet");
}

TEST(PrinterEngine, RefusesMalformedFramesAndUnknownKeysWithoutChangingAnything) {
  Bytes badMarker = kSetModeOne;
  badMarker[1] = 0x53;
  Bytes longLength = kSetModeOne;
  // Announces 28 bytes where 27 follow.
  longLength[2] = 0x1C;
  Bytes nameTooLong = kSetModeOne;
  // A name of 18 and a value of 4 no longer add up to the 27 bytes announced.
  nameTooLong[6] = 0x12;
  Bytes unknownCommand = kGetMode;
  unknownCommand[4] = 0x40;
  const Bytes frames[] = {
      badMarker,
      longLength,
      nameTooLong,
      unknownCommand,
      Bytes(kGetMode.begin(), kGetMode.begin() + 5),
      Bytes(kGetMode.begin(), kGetMode.end() - 1),        // no NUL after the key
      Get(0x01, "WIFI_CONFIG_MODE"),                      // wrong valueType
      Get(0x00, "WIFI_CONFIG_CHANNEL"),                   // unknown key
      Get(0x12, "reg_value_save"),                        // a command is no value
      Set(0x00, "WIFI_CONFIG_MODE", {0x01, 0x00, 0x00}),  // 3-byte integer
      Set(0x01, "WIFI_CONFIG_SSID", Text("NoNul")),
      Set(0x01, "WIFI_CONFIG_SSID", {}),
      Set(0x03, "WIFI_CONFIG_SSID", Cat({Text("Net"), {0x00}})),
      Set(0x00, "WIFI_CONFIG_CHANNEL", {0x01, 0x00, 0x00, 0x00}),
      Set(0x02, "reg_value_save", {}),  // commit with the reset's valueType
      Set(0x12, "reg_value_save", {0x01}),
      Set(0x12, "power_reset", {}),
  };
  // One engine takes all the frames, so a change that slipped through any of them is still there
  // to be seen by the comparison at the end.
  PrinterEngine engine;
  for (std::size_t i = 0; i < std::size(frames); ++i) {
    const printer_sim::Answer answer = engine.Handle(frames[i]);
    EXPECT_EQ(answer.bytes, kRefused) << "frame " << i;
    EXPECT_FALSE(answer.reset) << "frame " << i;
  }
  EXPECT_EQ(engine.current(), PrinterSettings{});
  EXPECT_EQ(engine.stored(), PrinterSettings{});
}

TEST(FrameAssembler, AssemblesFramesByTheirOwnLength) {
  FrameAssembler assembler;
  // Byte by byte: nothing until the last byte of the frame.
  for (std::size_t i = 0; i + 1 < kSetModeOne.size(); ++i) {
    // Feed returns the frames completed by this call and keeps the rest, so an empty result means
    // that the bytes are being held.
    ASSERT_TRUE(assembler.Feed(std::span(&kSetModeOne[i], 1)).empty()) << "byte " << i;
  }
  EXPECT_THAT(assembler.Feed(std::span(&kSetModeOne.back(), 1)), ElementsAre(kSetModeOne));

  // Two frames and the start of a third in one transfer.
  const Bytes batch = Cat({kGetMode, kCommit, Bytes(kReset.begin(), kReset.begin() + 7)});
  EXPECT_THAT(assembler.Feed(batch), ElementsAre(kGetMode, kCommit));
  // The 7 bytes already include the length field, yet the frame needs 22, so they wait for the
  // other 15.
  EXPECT_EQ(assembler.pendingSize(), 7u);
  EXPECT_THAT(assembler.Feed(std::span(kReset).subspan(7)), ElementsAre(kReset));
  EXPECT_EQ(assembler.pendingSize(), 0u);
}

TEST(FrameAssembler, HandsBackBytesWithoutMarkerAtOnce) {
  FrameAssembler assembler;
  EXPECT_THAT(assembler.Feed(Bytes{0x00, 0x01, 0x02}), ElementsAre(Bytes{0x00, 0x01, 0x02}));
  // 0x1F alone may be the first half of the marker, so it is held until the next byte decides.
  EXPECT_TRUE(assembler.Feed(Bytes{0x1F}).empty());
  // 0x99 is not 0x52, so the held byte comes back together with it; were it left behind, the next
  // good frame would start one byte late.
  EXPECT_THAT(assembler.Feed(Bytes{0x99}), ElementsAre(Bytes{0x1F, 0x99}));
  EXPECT_THAT(assembler.Feed(kGetMode), ElementsAre(kGetMode));

  PrinterEngine engine;
  // Bytes handed back without a marker still get an answer: the engine refuses them like any
  // malformed frame.
  EXPECT_EQ(engine.Handle(Bytes{0x1F, 0x99}).bytes, kRefused);
}

// What each fault makes of an answer, byte for byte.
TEST(ShapeAnswer, EachFaultChangesTheAnswerAsItSays) {
  using printer_sim::Fault;
  using printer_sim::FaultKind;
  const Bytes mode{0x20, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00};
  // Length 0x00FF is the largest that fits the low byte. One more is 0x0100, sent as 00 01, so an
  // increment of the low byte alone would announce 0. The payload stays at 255 bytes.
  Bytes longText{0x20, 0xFF, 0x00};
  longText.resize(3 + 0xFF, 0x41);
  Bytes longTextOverAnnounced = longText;
  longTextOverAnnounced[1] = 0x00;
  longTextOverAnnounced[2] = 0x01;
  const struct {
    const char* name;
    std::optional<Fault> fault;
    Bytes answer;
    // One entry per chunk, in order. An empty list means that nothing is sent, which is also what
    // an empty raw answer gives, not one chunk of no bytes. In the last case a size of 0 is raised
    // to 1, 9 is cut to the 6 bytes left, and 4 finds nothing more to send.
    std::vector<Bytes> sent;
  } cases[] = {
      {"none", std::nullopt, mode, {mode}},
      {"no answer", Fault{FaultKind::NoAnswer}, mode, {}},
      {"unplugged", Fault{FaultKind::UnplugMidExchange}, mode, {}},
      {"wrong echo of a get",
       Fault{FaultKind::WrongEcho},
       mode,
       {{0x30, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00}}},
      {"wrong echo of a set", Fault{FaultKind::WrongEcho}, kOk, {{0x20, 0x00, 0x00}}},
      {"wrong echo of a refusal", Fault{FaultKind::WrongEcho}, kRefused, {{0x30, 0x00, 0x00}}},
      {"extra byte", Fault{FaultKind::ExtraByte}, kOk, {{0x30, 0x00, 0x00, 0x00}}},
      {"over-announced",
       Fault{FaultKind::OverAnnounced},
       mode,
       {{0x20, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00}}},
      {"over-announced, carried into the high byte",
       Fault{FaultKind::OverAnnounced},
       longText,
       {longTextOverAnnounced}},
      {"raw",
       Fault{.kind = FaultKind::RawAnswer, .answer = {0x20, 0x02, 0x00, 0x0A, 0x0B}},
       mode,
       {{0x20, 0x02, 0x00, 0x0A, 0x0B}}},
      {"raw, empty", Fault{FaultKind::RawAnswer}, mode, {}},
      {"unasked bytes behind the answer",
       Fault{.kind = FaultKind::UnaskedAfter, .answer = {0x30, 0x00, 0x00}},
       mode,
       {mode, {0x30, 0x00, 0x00}}},
      {"chunks as listed",
       Fault{.kind = FaultKind::Chunked, .chunkSizes = {2, 5}},
       mode,
       {{0x20, 0x04}, {0x00, 0x01, 0x00, 0x00, 0x00}}},
      {"the rest as one more chunk",
       Fault{.kind = FaultKind::Chunked, .chunkSizes = {1, 1}},
       mode,
       {{0x20}, {0x04}, {0x00, 0x01, 0x00, 0x00, 0x00}}},
      {"sizes kept within the answer",
       Fault{.kind = FaultKind::Chunked, .chunkSizes = {0, 9, 4}},
       mode,
       {{0x20}, {0x04, 0x00, 0x01, 0x00, 0x00, 0x00}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(printer_sim::ShapeAnswer(c.answer, c.fault), c.sent);
  }
}

// A fault applies to the first exchange that names its key, or to any with no key; it is used
// up unless persistent.
TEST(ShapeAnswer, FaultsAreTakenInOrderForTheirKey) {
  using printer_sim::Fault;
  using printer_sim::FaultKind;
  std::vector<Fault> faults = {
      {.kind = FaultKind::NoAnswer, .key = "WIFI_CONFIG_SSID"},
      {.kind = FaultKind::ExtraByte, .key = "WIFI_CONFIG_SSID"},
      {.kind = FaultKind::WrongEcho, .key = "power_reset", .persistent = true},
  };
  // No fault names this key and each has one, so nothing is taken and the list stays as it was.
  EXPECT_FALSE(printer_sim::TakeFault(faults, "WIFI_CONFIG_MODE"));
  EXPECT_EQ(printer_sim::TakeFault(faults, "WIFI_CONFIG_SSID")->kind, FaultKind::NoAnswer);
  EXPECT_EQ(printer_sim::TakeFault(faults, "WIFI_CONFIG_SSID")->kind, FaultKind::ExtraByte);
  // Both faults for this key are used up; the one left names another key.
  EXPECT_FALSE(printer_sim::TakeFault(faults, "WIFI_CONFIG_SSID"));
  EXPECT_EQ(printer_sim::TakeFault(faults, "power_reset")->kind, FaultKind::WrongEcho);
  EXPECT_EQ(printer_sim::TakeFault(faults, "power_reset")->kind, FaultKind::WrongEcho);

  // Without a key it matches any exchange. Only the persistent fault is in the list before it, so
  // a size of 1 afterwards shows that the keyless one was removed.
  faults.insert(faults.begin(), Fault{FaultKind::Chunked});
  EXPECT_EQ(printer_sim::TakeFault(faults, "WIFI_CONFIG_MODE")->kind, FaultKind::Chunked);
  EXPECT_EQ(faults.size(), 1u);
}

// A fault changes only the answer: the request still takes effect, except when the printer is
// unplugged in the middle of the exchange, before it acts.
TEST(AnswerFrame, TheRequestTakesEffectUnlessThePrinterIsUnplugged) {
  using printer_sim::Fault;
  using printer_sim::FaultKind;
  const struct {
    const char* name;
    std::optional<Fault> fault;
    // An empty list and no value differ: with the first the request was handled but its answer
    // withheld, with the second the printer left before acting.
    std::optional<std::vector<Bytes>> sent;  // nothing: no reply at all
    // The mode the engine holds afterwards: 1 if the request took effect, else the default 0.
    std::int32_t mode;
  } cases[] = {
      {"no fault", std::nullopt, std::vector<Bytes>{kOk}, 1},
      {"no answer", Fault{FaultKind::NoAnswer}, std::vector<Bytes>{}, 1},
      {"wrong echo", Fault{FaultKind::WrongEcho}, std::vector<Bytes>{{0x20, 0x00, 0x00}}, 1},
      {"unplugged", Fault{FaultKind::UnplugMidExchange}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PrinterEngine engine;
    std::vector<Fault> faults;
    if (c.fault) faults.push_back(*c.fault);
    const std::optional<printer_sim::Reply> reply =
        printer_sim::AnswerFrame(engine, faults, kSetModeOne);
    ASSERT_EQ(reply.has_value(), c.sent.has_value());
    if (reply) {
      EXPECT_EQ(reply->chunks, *c.sent);
      EXPECT_FALSE(reply->reset);
    }
    // Checked for silent and wrong answers too: a host that got no good answer cannot conclude
    // that its set was not applied.
    EXPECT_EQ(engine.current().mode, c.mode);
    EXPECT_TRUE(faults.empty()) << "the fault is used up";
  }

  PrinterEngine engine;
  std::vector<Fault> none;
  const std::optional<printer_sim::Reply> reset = printer_sim::AnswerFrame(engine, none, kReset);
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->chunks, std::vector<Bytes>{kOk});
  // The reset mark travels beside the chunks, since the bytes are the same kOk that any accepted
  // set gets.
  EXPECT_TRUE(reset->reset);
}

}  // namespace

/*
 * Fetches the window's five Motif hint words from the X server, takes resizing out of two of them
 * and writes all five back. Where the connection, the native window or a property of the expected
 * shape is lacking, it returns and leaves the window as it was.
 */
#include "app/fixed_frame.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pwc {
namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr std::uint32_t kHintItems = 5;
constexpr std::uint32_t kAll = 1U << 0;  // in functions and decorations: all but those listed
constexpr std::uint32_t kFunctionResize = 1U << 1;
constexpr std::uint32_t kDecorationResizeHandles = 1U << 2;

// xcb hands out replies as malloc blocks that the caller must free.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeReply>;

// With kAll set the other bits list exceptions, so removing a feature means setting its bit: 1
// without 2 becomes 3. Otherwise the bit is cleared: 6 without 2 becomes 4.
std::uint32_t Without(std::uint32_t value, std::uint32_t bit) {
  return (value & kAll) != 0 ? value | bit : value & ~bit;
}

}  // namespace

void OfferNoResizing(QWidget* window) {
  // The offscreen platform answers for X11 too, without a connection of its own.
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  // Without the handle check, winId() below would create the native window itself.
  if (x11 == nullptr || x11->connection() == nullptr || window->windowHandle() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->winId());
  static constexpr char kName[] = "_MOTIF_WM_HINTS";
  const ReplyPtr<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(kName), kName), nullptr));
  if (atom == nullptr) return;
  const ReplyPtr<xcb_get_property_reply_t> current(xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, id, atom->atom, atom->atom, 0, kHintItems),
      nullptr));
  // Five 32-bit items make 20 bytes; an unset property has format 0 and stops here too.
  if (current == nullptr || current->format != 32 ||
      xcb_get_property_value_length(current.get()) !=
          static_cast<int>(kHintItems * sizeof(std::uint32_t))) {
    return;  // Qt sets them as it creates the window
  }
  std::uint32_t hints[kHintItems];
  std::memcpy(hints, xcb_get_property_value(current.get()), sizeof hints);
  hints[1] = Without(hints[1], kFunctionResize);
  hints[2] = Without(hints[2], kDecorationResizeHandles);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom->atom, atom->atom, 32, kHintItems,
                      hints);
  // xcb only queues the change until the buffer is flushed.
  xcb_flush(connection);
}

}  // namespace pwc

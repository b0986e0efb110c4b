#include "platform/qt/window_manager.h"

#include <QGuiApplication>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace plat {
namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* r =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
  std::free(r);
  return atom;
}

// The values of a list property of the type ATOM or WINDOW (32-bit items).
bool ListProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                  const std::function<bool(uint32_t)>& found) {
  xcb_get_property_reply_t* r = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr);
  bool hit = false;
  if (r && r->format == 32) {
    const auto* items = static_cast<const uint32_t*>(xcb_get_property_value(r));
    const int n = xcb_get_property_value_length(r) / 4;
    for (int i = 0; i < n && !hit; ++i) hit = found(items[i]);
  }
  std::free(r);
  return hit;
}

}  // namespace

bool FullScreenByWindowManager() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (!x11 || !x11->connection()) return true;
  auto* c = static_cast<xcb_connection_t*>(x11->connection());
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (!screen) return true;
  const xcb_window_t root = screen->root;
  // A running manager names a window of its own on the root, and that
  // window names itself: a name left behind by one that has ended does not.
  const xcb_atom_t check = Atom(c, "_NET_SUPPORTING_WM_CHECK");
  xcb_window_t own = XCB_WINDOW_NONE;
  ListProperty(c, root, check, XCB_ATOM_WINDOW, [&](uint32_t w) {
    own = w;
    return true;
  });
  if (own == XCB_WINDOW_NONE ||
      !ListProperty(c, own, check, XCB_ATOM_WINDOW, [&](uint32_t w) { return w == own; }))
    return false;
  const xcb_atom_t fullScreen = Atom(c, "_NET_WM_STATE_FULLSCREEN");
  return ListProperty(c, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM,
                      [&](uint32_t a) { return a == fullScreen; });
}

}  // namespace plat

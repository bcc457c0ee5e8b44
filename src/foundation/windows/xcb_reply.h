#pragma once
// Small helpers for asking the X server through xcb, shared by the windows that read what the
// window manager or another program publishes there. Include only where ZX_HAVE_XCB is set.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace zx::xcb {

// An xcb reply is malloc'd by libxcb and freed with free().
struct FreeReply {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The atom named `name`; XCB_ATOM_NONE where the server gave no answer.
inline xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace zx::xcb

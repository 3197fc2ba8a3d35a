/*
 * Asks the X server, over the connection Qt already holds, which window is active and which
 * process owns it. Each answer feeds the next question: a window id from the root window, a
 * process id from that window, a link under /proc. The first missing answer returns the default
 * result.
 */
#include "platform/desktop/FrontWindow.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <xcb/xcb.h>
#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    // The 1 asks for existing atoms only, so an unknown name gives XCB_ATOM_NONE, which Card32
    // turns away before it sends a request.
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// The first 32-bit value of a window's property; false when it has none.
bool Card32(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type, uint32_t& out)
{
    if (prop == XCB_ATOM_NONE) return false;
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 1), nullptr);
    const bool ok = r && r->format == 32 && xcb_get_property_value_length(r) >= 4;
    if (ok) std::memcpy(&out, xcb_get_property_value(r), 4);
    std::free(r);
    return ok;
}

} // namespace

TFrontWindow FrontWindow()
{
    TFrontWindow out;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return out;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return out;
    uint32_t active = 0;
    uint32_t pid = 0;
    if (!Card32(c, screen->root, Atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, active) || active == 0) return out;
    if (!Card32(c, active, Atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, pid) || pid == 0) return out;
    out.Pid = pid;
    // The target is empty when the link cannot be read, so Pid can be set while Exe is empty.
    out.Exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
    return out;
}

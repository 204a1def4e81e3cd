// The virtual X server of the tests runs without a window manager, so the
// atoms that a window manager would have made do not exist, and JUCE (which
// looks them up without creating them) sends requests naming atom 0 when it
// opens a top-level window such as a dialog. Xlib's default handler then ends
// the process. Making the atoms before JUCE connects gives the server what a
// desktop has. The connection stays open until the process ends, so that the
// server keeps them.
#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

namespace
{
using Display = struct _XDisplay;
using OpenDisplay = Display* (*) (const char*);
using InternAtom = unsigned long (*) (Display*, const char*, int);
using CloseDisplay = int (*) (Display*);

struct Connection
{
    ~Connection()
    {
        if (display != nullptr && close != nullptr)
            close (display);
    }

    Display* display = nullptr;
    CloseDisplay close = nullptr;
};

Connection connection;

bool makeWindowManagerAtoms()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return false;

    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;

    const auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    const auto intern = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
    auto* display = open != nullptr ? open (nullptr) : nullptr;
    if (display == nullptr || intern == nullptr)
        return false;

    connection.display = display;
    connection.close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));

    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                              "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_ALLOWED_ACTIONS",
                              "_NET_WM_ACTION_CLOSE", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS" })
        intern (display, name, 0);

    return true;
}

[[maybe_unused]] const bool atomsMade = makeWindowManagerAtoms();
} // namespace

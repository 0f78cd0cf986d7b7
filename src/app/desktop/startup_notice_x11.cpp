// Startup notification on X11: a launch is complete when a "remove:"
// message with its id is broadcast on the root window, in pieces of 20
// bytes (_NET_STARTUP_INFO_BEGIN, then _NET_STARTUP_INFO). The top-level
// window carries the id of the launch it shows for (_NET_STARTUP_ID), and a
// window brought forward for a later launch asks the window manager with
// that launch's time, which focus-stealing prevention weighs.

#include "app/startup_notice.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <tk.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vorlo {
namespace {

// Tk's wrapper, the parent of the window that "." draws in: the top-level
// window that window managers read (their own frame, if any, is above it).
Window top_window(Tk_Window main) {
    Window top = None, wrapper = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(Tk_Display(main), Tk_WindowId(main), &top, &wrapper, &children, &count)) return None;
    if (children) XFree(children);
    return wrapper;
}

// A value as the messages quote it: in double quotes, with a backslash
// before each double quote and backslash.
std::string quoted(std::string_view value) {
    std::string result = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') result += '\\';
        result += c;
    }
    return result + '"';
}

// From a window of the sender's own, as receivers put a message's pieces
// together by the window they come from.
void broadcast(Tk_Window main, const std::string& message) {
    Display* display = Tk_Display(main);
    const Window root = RootWindow(display, Tk_ScreenNumber(main));
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window sender = XCreateWindow(display, root, -100, -100, 1, 1, 0, CopyFromParent, InputOnly,
                                        CopyFromParent, CWOverrideRedirect, &attributes);
    const Atom first = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    const Atom further = XInternAtom(display, "_NET_STARTUP_INFO", False);
    const std::size_t size = message.size() + 1;  // with its NUL
    for (std::size_t at = 0; at < size; at += 20) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = sender;
        event.xclient.message_type = at == 0 ? first : further;
        event.xclient.format = 8;
        std::memcpy(event.xclient.data.b, message.c_str() + at, std::min<std::size_t>(20, size - at));
        XSendEvent(display, root, False, PropertyChangeMask, &event);
    }
    XDestroyWindow(display, sender);
    XFlush(display);
}

void complete_launch(Tk_Window main, const std::string& id) { broadcast(main, "remove: ID=" + quoted(id)); }

void set_startup_id(Tk_Window main, Window top, const std::string& id) {
    Display* display = Tk_Display(main);
    XChangeProperty(display, top, XInternAtom(display, "_NET_STARTUP_ID", False),
                    XInternAtom(display, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(id.data()), static_cast<int>(id.size()));
}

// The launch's time, which launchers write at the id's end ("_TIME" and the
// X server's time of the click); none (CurrentTime) without it.
Time launch_time(std::string_view id) {
    const std::size_t at = id.rfind("_TIME");
    if (at == std::string_view::npos) return CurrentTime;
    const std::string_view digits = id.substr(at + 5);
    unsigned long time = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), time);
    return error == std::errc() && end == digits.data() + digits.size() ? time : CurrentTime;
}

}  // namespace

std::string take_startup_id() {
    const char* given = std::getenv("DESKTOP_STARTUP_ID");
    std::string id = given ? given : "";
    unsetenv("DESKTOP_STARTUP_ID");
    return id;
}

// Waits for the main window to map, then completes the launch once.
struct StartupNotice::Watch {
    Tk_Window main;
    std::string id;

    static void on_structure(ClientData data, XEvent* event) {
        if (event->type != MapNotify) return;
        auto* watch = static_cast<Watch*>(data);
        if (const Window top = top_window(watch->main); top != None) set_startup_id(watch->main, top, watch->id);
        complete_launch(watch->main, watch->id);
        Tk_DeleteEventHandler(watch->main, StructureNotifyMask, on_structure, data);
        watch->id.clear();
    }
};

StartupNotice::StartupNotice(TkRoot& root, std::string id) : root_(root) {
    const Tk_Window main = Tk_MainWindow(root.interp());
    if (id.empty() || !main) return;
    watch_ = std::make_unique<Watch>(Watch{main, std::move(id)});
    Tk_CreateEventHandler(main, StructureNotifyMask, Watch::on_structure, watch_.get());
}

StartupNotice::~StartupNotice() {
    if (watch_ && !watch_->id.empty()) {
        Tk_DeleteEventHandler(watch_->main, StructureNotifyMask, Watch::on_structure, watch_.get());
    }
}

// As a window manager's pager asks: _NET_ACTIVE_WINDOW from an
// application (source 1) with the launch's time. Window managers without
// it get Tk's own raise.
void StartupNotice::bring_forward(const std::string& id) const {
    const Tk_Window main = Tk_MainWindow(root_.interp());
    if (id.empty() || !main) return;
    root_.call({"wm", "deiconify", "."});
    root_.call({"raise", "."});
    const Window top = top_window(main);
    if (top != None) {
        set_startup_id(main, top, id);
        Display* display = Tk_Display(main);
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = top;
        event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 1;
        event.xclient.data.l[1] = static_cast<long>(launch_time(id));
        XSendEvent(display, RootWindow(display, Tk_ScreenNumber(main)), False,
                   SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
    complete_launch(main, id);
}

}  // namespace vorlo

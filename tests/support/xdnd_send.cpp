// A stand-in file manager for tests: finds a top-level window by its title
// and, over X11, drops files onto it (XDND, text/uri-list), closes it like a
// window manager would (WM_DELETE_WINDOW), or waits for it to appear. It
// can also misbehave as a drag source that goes away or never answers.
//
//   xdnd-send wait  TITLE
//   xdnd-send drop  TITLE FILE...   exit 0 delivered, 2 refused, 1 error
//   xdnd-send drop-list TITLE LIST  drops the files named in LIST, one a line
//   xdnd-send close TITLE
//   xdnd-send count TITLE N     waits until exactly N windows have the title
//   xdnd-send hover-then-vanish TITLE FILE...   exits after its first XdndPosition
//   xdnd-send drop-then-vanish  TITLE FILE...   exits right after XdndDrop
//   xdnd-send drag-again-after-no-data TITLE FILE...   as mutter's bridge, which drags from one
//                               window: a drop whose files never come, then from the same window a
//                               drag that hovers 11 s before it drops; exit 3 when that drag hears
//                               the end of the first drop
//   xdnd-send drop-uris TITLE URI...            drops the URIs as they are given
//   xdnd-send drop-on-bottom-edge TITLE FILE... drops just above the window's bottom edge
//   xdnd-send hold-over-bottom-edge TITLE HELD GO FILE...   a pointer that stops just above the bottom
//                               edge: once the target takes the drag it creates the file HELD, sends no
//                               more positions, and drops when the file GO exists
//   xdnd-send leave-return-drop TITLE FILE...   enters, leaves, enters again, then drops
//   xdnd-send drop-as QUIRKS TITLE FILE...       drops as a compositor's bridge from Wayland may: QUIRKS
//                               is a comma-separated set of plain-first (more than three types, in
//                               XdndTypeList, plain text ahead of the uri-list), plain-only (the paths
//                               as plain text, no uri-list), leave-after-drop, late (answers after
//                               300 ms), incr (answers in parts of 16 bytes), fail-first (the first
//                               request fails), fail-always
//   xdnd-send urgent TITLE      exit 0 when the window asks for attention (its urgency hint), 3 if not
//   xdnd-send manage SECONDS    a window manager for that long: says "ready", then
//                               "map TITLE WIDTHxHEIGHT" for each window as it is mapped
//   xdnd-send startup-watch SECONDS   a launcher's and a pager's watch for that long: says
//                               "ready", then "startup MESSAGE" for each startup notification
//                               message, and "active TIME STARTUP_ID" for each window that
//                               asks to come forward (_NET_ACTIVE_WINDOW)

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/select.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto timeout = std::chrono::seconds(20);

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// A window that closes while it is being looked at is no window of the
// title any more; Xlib's default would end the program instead.
int ignore_vanished_window(Display*, XErrorEvent* error) {
    if (error->error_code != BadWindow) std::fprintf(stderr, "xdnd-send: X error %d\n", error->error_code);
    return 0;
}

// The viewable top-level windows titled `title`, oldest first.
std::vector<Window> find_windows(Display* display, const std::string& title) {
    Window root_return = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> found;
    if (!XQueryTree(display, DefaultRootWindow(display), &root_return, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name && title == name &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
            found.push_back(children[i]);
        }
        if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
}

std::optional<Window> find_window(Display* display, const std::string& title) {
    const auto windows = find_windows(display, title);
    return windows.empty() ? std::nullopt : std::optional(windows.front());
}

// Waits until exactly `count` windows titled `title` are viewable.
bool wait_for_windows(Display* display, const std::string& title, std::size_t count) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (find_windows(display, title).size() == count) return true;
        timespec pause{0, 50'000'000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

std::optional<Window> wait_for_window(Display* display, const std::string& title) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (auto window = find_window(display, title)) return window;
        timespec pause{0, 50'000'000};
        nanosleep(&pause, nullptr);
    }
    return std::nullopt;
}

// Waits for the next event, or returns false at the deadline.
bool next_event(Display* display, XEvent& event, Clock::time_point deadline) {
    while (!XPending(display)) {
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        timeval tv{static_cast<time_t>(left.count() / 1000000), static_cast<suseconds_t>(left.count() % 1000000)};
        select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &tv);
    }
    XNextEvent(display, &event);
    return true;
}

std::string file_uri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("-._~/", c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

void send_client_message(Display* display, Window target, Atom type, const std::vector<long>& data) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size() && i < 5; ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(display, target, False, NoEventMask, &event);
    XFlush(display);
}

// How a drag source departs from a plain X11 file manager's drop.
struct Quirks {
    bool plain_first = false;       // XdndTypeList, plain text ahead of the uri-list
    bool plain_only = false;        // the paths as plain text, no uri-list
    bool leave_after_drop = false;  // the drag's end takes the focus away
    bool late = false;              // answers once another program wrote the data
    bool incr = false;              // answers in parts
    int failures = 0;               // requests answered with no data first
};

std::optional<Quirks> read_quirks(const std::string& text) {
    Quirks quirks;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find(',', start), text.size());
        const std::string quirk = text.substr(start, end - start);
        if (quirk == "plain-first")
            quirks.plain_first = true;
        else if (quirk == "plain-only")
            quirks.plain_only = true;
        else if (quirk == "leave-after-drop")
            quirks.leave_after_drop = true;
        else if (quirk == "late")
            quirks.late = true;
        else if (quirk == "incr")
            quirks.incr = true;
        else if (quirk == "fail-first")
            quirks.failures = 1;
        else if (quirk == "fail-always")
            quirks.failures = 1000;
        else
            return std::nullopt;
        start = end + 1;
    }
    return quirks;
}

void send_selection_notify(Display* display, const XSelectionRequestEvent& request, Atom property) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = property;
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

void set_property(Display* display, Window window, Atom property, Atom type, std::string_view bytes) {
    XChangeProperty(display, window, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
}

// Hands `payload` over in parts of 16 bytes (ICCCM's INCR): each part once
// the requestor deleted the last, then an empty one.
bool answer_in_parts(Display* display, const XSelectionRequestEvent& request, Atom property, Atom type,
                     const std::string& payload, Clock::time_point deadline) {
    XSelectInput(display, request.requestor, PropertyChangeMask);
    const long size = static_cast<long>(payload.size());
    XChangeProperty(display, request.requestor, property, atom(display, "INCR"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    send_selection_notify(display, request, property);
    std::size_t sent = 0;
    bool done = false;
    XEvent event;
    while (!done && next_event(display, event, deadline)) {
        if (event.type != PropertyNotify || event.xproperty.window != request.requestor ||
            event.xproperty.atom != property || event.xproperty.state != PropertyDelete) {
            continue;
        }
        const std::string_view part = std::string_view(payload).substr(sent, 16);
        set_property(display, request.requestor, property, type, part);
        XFlush(display);
        sent += part.size();
        done = part.empty();
    }
    XSelectInput(display, request.requestor, NoEventMask);
    return done;
}

void answer_selection_request(Display* display, const XSelectionRequestEvent& request, Atom offered,
                              const std::string& payload, Quirks& quirks, Clock::time_point deadline) {
    const Atom property = request.property != None ? request.property : request.target;
    if (request.target != offered || quirks.failures > 0) {
        --quirks.failures;
        send_selection_notify(display, request, None);
        return;
    }
    if (quirks.late) {
        timespec pause{0, 300'000'000};
        nanosleep(&pause, nullptr);
    }
    if (quirks.incr) {
        answer_in_parts(display, request, property, offered, payload, deadline);
        return;
    }
    set_property(display, request.requestor, property, offered, payload);
    send_selection_notify(display, request, property);
}

enum class Spot { middle, bottom_edge };

// Tk maps the window before its drop area is laid out and registered, so
// a drop must wait for the window to declare itself a drop target.
bool wait_until_drop_aware(Display* display, Window target, Clock::time_point deadline) {
    const Atom aware = atom(display, "XdndAware");
    while (Clock::now() < deadline) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, target, aware, 0, 1, False, AnyPropertyType, &type, &format,
                                              &count, &after, &data) == Success &&
                           type != None;
        if (data) XFree(data);
        if (found) return true;
        timespec pause{0, 20'000'000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

// Where the pointer "is", in root coordinates: the middle of the window, or
// a few pixels above its bottom edge.
long pointer_position(Display* display, Window target, Spot spot) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, target, &attributes);
    int x = 0, y = 0;
    Window child = 0;
    const int height = spot == Spot::middle ? attributes.height / 2 : attributes.height - 5;
    XTranslateCoordinates(display, target, DefaultRootWindow(display), attributes.width / 2, height, &x, &y,
                          &child);
    return (static_cast<long>(x) << 16) | y;
}

enum class Behaviour { proper, hover_then_vanish, drop_then_vanish, leave_and_return, drag_again_after_no_data };

// Where a pointer that holds still tells that it does, and hears that it
// may let go.
struct Hold {
    std::string held, go;
};

int drop(Display* display, Window target, const std::string& payload, Behaviour behaviour,
         Spot spot = Spot::middle, Quirks quirks = {}, const std::optional<Hold>& hold = std::nullopt) {
    auto deadline = Clock::now() + timeout;
    if (!wait_until_drop_aware(display, target, deadline)) {
        std::fprintf(stderr, "xdnd-send: the window never became a drop target\n");
        return 1;
    }
    const Atom uri_list = atom(display, "text/uri-list");
    const Atom plain = atom(display, "text/plain;charset=utf-8");
    const Atom offered = quirks.plain_only ? plain : uri_list;
    const Atom copy = atom(display, "XdndActionCopy");

    const Window source = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, atom(display, "XdndSelection"), source, CurrentTime);
    // As a GTK program offers a list of files, through the bridge.
    const std::vector<Atom> types = {plain, atom(display, "application/vnd.portal.filetransfer"),
                                     atom(display, "application/vnd.portal.files"), uri_list};
    if (quirks.plain_first) {
        XChangeProperty(display, source, atom(display, "XdndTypeList"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
    }

    const long src = static_cast<long>(source);
    const auto send_enter = [&] {
        if (quirks.plain_first) {
            send_client_message(display, target, atom(display, "XdndEnter"), {src, (5L << 24) | 1, 0, 0, 0});
        } else {
            send_client_message(display, target, atom(display, "XdndEnter"),
                                {src, 5L << 24, static_cast<long>(offered), 0, 0});
        }
    };
    send_enter();
    // Like a pointer that moves on over the window, positions follow one
    // another until the target accepts: a refusal may only mean that the
    // area under the pointer is not ready yet.
    const auto send_position = [&] {
        send_client_message(
            display, target, atom(display, "XdndPosition"),
            {src, 0, pointer_position(display, target, spot), CurrentTime, static_cast<long>(copy)});
        return Clock::now() + std::chrono::milliseconds(100);
    };
    auto next_position = send_position();
    if (behaviour == Behaviour::hover_then_vanish) return 0;
    bool dropped = false;
    // The second drag of drag_again_after_no_data drops once this is past;
    // until it drops, the first drop's request goes unanswered. Other drags
    // answer whenever they are asked: wine's bridge asks before the drop.
    auto drop_from = Clock::now();
    bool withholding = behaviour == Behaviour::drag_again_after_no_data;
    bool holding = false;
    XEvent event;
    while (Clock::now() < deadline) {
        if (!next_event(display, event, dropped ? deadline : std::min(next_position, deadline))) {
            if (holding && std::ifstream(hold->go)) {
                dropped = true;
                send_client_message(display, target, atom(display, "XdndDrop"), {src, 0, CurrentTime});
            } else if (holding) {
                next_position = Clock::now() + std::chrono::milliseconds(50);
            } else if (!dropped) {
                next_position = send_position();
            }
            continue;
        }
        if (event.type == SelectionRequest) {
            if (!withholding) {
                answer_selection_request(display, event.xselectionrequest, offered, payload, quirks, deadline);
            }
        } else if (event.type == ClientMessage && event.xclient.message_type == atom(display, "XdndStatus")) {
            if (!dropped && (event.xclient.data.l[1] & 1) && behaviour == Behaviour::leave_and_return) {
                // Out of the window and back in before letting go.
                behaviour = Behaviour::proper;
                send_client_message(display, target, atom(display, "XdndLeave"), {src});
                send_enter();
                next_position = send_position();
            } else if (!dropped && (event.xclient.data.l[1] & 1) && hold) {
                if (!holding) {
                    holding = true;
                    std::ofstream(hold->held) << "held\n";
                    deadline = Clock::now() + timeout;
                    next_position = Clock::now();
                }
            } else if (!dropped && (event.xclient.data.l[1] & 1) && Clock::now() >= drop_from) {
                dropped = true;
                withholding = behaviour == Behaviour::drag_again_after_no_data;
                send_client_message(display, target, atom(display, "XdndDrop"), {src, 0, CurrentTime});
                if (quirks.leave_after_drop)
                    send_client_message(display, target, atom(display, "XdndLeave"), {src});
                if (behaviour == Behaviour::drop_then_vanish) return 0;
                if (behaviour == Behaviour::drag_again_after_no_data) {
                    behaviour = Behaviour::proper;
                    dropped = false;
                    drop_from = Clock::now() + std::chrono::seconds(11);
                    send_enter();
                    next_position = send_position();
                }
            }
        } else if (event.type == ClientMessage && event.xclient.message_type == atom(display, "XdndFinished") &&
                   !dropped) {
            std::fprintf(stderr, "xdnd-send: the end of an earlier drop came during this drag\n");
            return 3;
        } else if (event.type == ClientMessage && event.xclient.message_type == atom(display, "XdndFinished")) {
            // A drop is taken when the target says so (bit 0 of the flags)
            // or names the action it performed: wine's bridge names no
            // action.
            const bool taken =
                (event.xclient.data.l[1] & 1) != 0 || static_cast<Atom>(event.xclient.data.l[2]) != None;
            if (!taken) {
                std::fprintf(stderr, "xdnd-send: the drop target refused the drop\n");
                return 2;
            }
            return 0;
        }
    }
    if (!dropped) {
        send_client_message(display, target, atom(display, "XdndLeave"), {src});
        std::fprintf(stderr, "xdnd-send: the drop target refused the drop\n");
        return 2;
    }
    std::fprintf(stderr, "xdnd-send: no answer from the drop target\n");
    return 1;
}

void close_window(Display* display, Window target) {
    send_client_message(display, target, atom(display, "WM_PROTOCOLS"),
                        {static_cast<long>(atom(display, "WM_DELETE_WINDOW")), CurrentTime});
}

bool another_manager = false;

int note_refusal(Display*, XErrorEvent* error) {
    if (error->error_code == BadAccess) another_manager = true;
    return 0;
}

// Stands in for a window manager: every window that a client maps is
// reported with the title and size it has at that moment, before it shows,
// and then mapped; changes of size are granted as asked.
int manage(Display* display, int seconds) {
    XSetErrorHandler(note_refusal);
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (another_manager) {
        std::fprintf(stderr, "xdnd-send: another window manager runs\n");
        return 1;
    }
    std::fprintf(stderr, "ready\n");
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (!XPending(display)) {
            timespec pause{0, 5'000'000};
            nanosleep(&pause, nullptr);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapRequest) {
            char* name = nullptr;
            XFetchName(display, event.xmaprequest.window, &name);
            Window root = 0;
            int x = 0, y = 0;
            unsigned width = 0, height = 0, border = 0, depth = 0;
            XGetGeometry(display, event.xmaprequest.window, &root, &x, &y, &width, &height, &border, &depth);
            std::fprintf(stderr, "map %s %ux%u\n", name ? name : "", width, height);
            if (name) XFree(name);
            XMapWindow(display, event.xmaprequest.window);
        } else if (event.type == ConfigureRequest) {
            const XConfigureRequestEvent& request = event.xconfigurerequest;
            XWindowChanges changes{
                request.x,     request.y,     request.width, request.height, request.border_width,
                request.above, request.detail};
            XConfigureWindow(display, request.window, static_cast<unsigned>(request.value_mask), &changes);
        }
        XFlush(display);
    }
    return 0;
}

// The startup id a window carries, or "-".
std::string startup_id_of(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string id = "-";
    if (XGetWindowProperty(display, window, atom(display, "_NET_STARTUP_ID"), 0, 1024, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data && format == 8) {
        id.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    return id;
}

// Stands in for a launcher that shows a busy cursor until the launch is
// complete, and for a window manager asked to bring a window forward:
// startup messages come in pieces of 20 bytes from a window of their
// sender's, the last piece holding the message's NUL.
int watch_startups(Display* display, int seconds) {
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask | SubstructureNotifyMask);
    XSync(display, False);
    std::fprintf(stderr, "ready\n");
    const Atom first = atom(display, "_NET_STARTUP_INFO_BEGIN"), further = atom(display, "_NET_STARTUP_INFO"),
               active = atom(display, "_NET_ACTIVE_WINDOW");
    std::vector<std::pair<Window, std::string>> pieces;
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    XEvent event;
    while (next_event(display, event, deadline)) {
        if (event.type != ClientMessage) continue;
        const XClientMessageEvent& message = event.xclient;
        if (message.message_type == active && message.format == 32) {
            std::fprintf(stderr, "active %ld %s\n", message.data.l[1],
                         startup_id_of(display, message.window).c_str());
            continue;
        }
        if ((message.message_type != first && message.message_type != further) || message.format != 8) continue;
        auto sender =
            std::find_if(pieces.begin(), pieces.end(), [&](const auto& p) { return p.first == message.window; });
        if (sender == pieces.end()) sender = pieces.insert(pieces.end(), {message.window, {}});
        if (message.message_type == first) sender->second.clear();
        const char* data = message.data.b;
        const std::size_t length = strnlen(data, 20);
        sender->second.append(data, length);
        if (length < 20) {
            std::fprintf(stderr, "startup %s\n", sender->second.c_str());
            pieces.erase(sender);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: xdnd-send MODE TITLE [FILE...] (see the source)\n");
        return 1;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xdnd-send: cannot open the display\n");
        return 1;
    }
    const std::string mode = argv[1];
    XSetErrorHandler(ignore_vanished_window);
    if (mode == "manage") {
        const int status = manage(display, std::stoi(argv[2]));
        XCloseDisplay(display);
        return status;
    }
    if (mode == "startup-watch") {
        const int status = watch_startups(display, std::stoi(argv[2]));
        XCloseDisplay(display);
        return status;
    }
    if (mode == "count" && argc == 4) {
        const bool counted = wait_for_windows(display, argv[2], std::stoul(argv[3]));
        if (!counted) std::fprintf(stderr, "xdnd-send: not %s windows titled \"%s\"\n", argv[3], argv[2]);
        XCloseDisplay(display);
        return counted ? 0 : 1;
    }
    std::vector<std::string> items(argv + 3, argv + argc);
    if (mode == "drop-list" && argc == 4) {
        // More paths than a command line holds.
        std::ifstream list(argv[3]);
        items.clear();
        for (std::string line; std::getline(list, line);) items.push_back(line);
    }
    std::string files, uris;
    for (const auto& item : items) {
        files += file_uri(item) + "\r\n";
        uris += item + "\r\n";
    }
    // drop-as names its quirks before the title.
    const char* title = mode == "drop-as" && argc > 3 ? argv[3] : argv[2];
    const auto target = wait_for_window(display, title);
    int status = target ? 0 : 1;
    if (!target) std::fprintf(stderr, "xdnd-send: no window titled \"%s\"\n", title);
    if (target && (mode == "drop" || mode == "drop-list"))
        status = drop(display, *target, files, Behaviour::proper);
    if (target && mode == "drop-on-bottom-edge")
        status = drop(display, *target, files, Behaviour::proper, Spot::bottom_edge);
    if (target && mode == "hold-over-bottom-edge" && items.size() >= 2) {
        std::string held_files;
        for (std::size_t i = 2; i < items.size(); ++i) held_files += file_uri(items[i]) + "\r\n";
        status = drop(display, *target, held_files, Behaviour::proper, Spot::bottom_edge, {},
                      Hold{items[0], items[1]});
    }
    if (target && mode == "leave-return-drop") status = drop(display, *target, files, Behaviour::leave_and_return);
    if (target && mode == "drop-uris") status = drop(display, *target, uris, Behaviour::proper);
    if (target && mode == "drop-as") {
        const std::optional<Quirks> quirks = read_quirks(argv[2]);
        if (!quirks) std::fprintf(stderr, "xdnd-send: unknown quirks %s\n", argv[2]);
        std::string paths;
        for (std::size_t i = 1; i < items.size(); ++i) paths += items[i] + "\n";
        std::string listed;
        for (std::size_t i = 1; i < items.size(); ++i) listed += file_uri(items[i]) + "\r\n";
        status = quirks ? drop(display, *target, quirks->plain_only ? paths : listed, Behaviour::proper,
                               Spot::middle, *quirks)
                        : 1;
    }
    if (target && mode == "hover-then-vanish")
        status = drop(display, *target, files, Behaviour::hover_then_vanish);
    if (target && mode == "drop-then-vanish") status = drop(display, *target, files, Behaviour::drop_then_vanish);
    if (target && mode == "drag-again-after-no-data")
        status = drop(display, *target, files, Behaviour::drag_again_after_no_data);
    if (target && mode == "close") close_window(display, *target);
    if (target && mode == "urgent") {
        XWMHints* hints = XGetWMHints(display, *target);
        status = hints && (hints->flags & XUrgencyHint) ? 0 : 3;
        if (hints) XFree(hints);
    }
    XCloseDisplay(display);
    return status;
}

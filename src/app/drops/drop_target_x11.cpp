// Drops from file managers over XDND (version 5), taken by the program
// itself: tkdnd lost drops that a compositor's bridge delivers from Wayland
// programs, which leave right after they drop, offer plain text ahead of
// the uri-list, and answer late, in parts, or only at the second request.
// What it tells the application is what the OLE target tells it on Windows.

#include "app/drop_target.h"

#include "app/background_error.h"
#include "app/dropped_list.h"
#include "app/tcl_call.h"
#include "selection_transfer.h"

#include <X11/Xatom.h>
#include <tk.h>

#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vorlo {
namespace {

constexpr long xdnd_version = 5;
constexpr const char* target_key = "vorlo-xdnd-target";

// A drag source that exits mid-drop leaves our next request to its window
// failing; Tk's default for such an error ends the program. Errors about
// windows of our own still do.
int ignore_foreign_window_error(ClientData display, XErrorEvent* error) {
    if (Tk_IdToWindow(static_cast<Display*>(display), error->resourceid) != nullptr) return 1;
    report_background_error("ignored an X error (code " + std::to_string(error->error_code) + ", request " +
                            std::to_string(error->request_code) + ") about a window of another program");
    return 0;
}

// Tk's wrapper of a top-level window, which the window manager and drag
// sources see: the parent of the window that the top level draws in.
Window wrapper_of(Tk_Window top) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(Tk_Display(top), Tk_WindowId(top), &root, &parent, &children, &count)) return None;
    if (children) XFree(children);
    return parent;
}

struct Atoms {
    explicit Atoms(Display* display)
        : aware(XInternAtom(display, "XdndAware", False)),
          enter(XInternAtom(display, "XdndEnter", False)),
          position(XInternAtom(display, "XdndPosition", False)),
          status(XInternAtom(display, "XdndStatus", False)),
          leave(XInternAtom(display, "XdndLeave", False)),
          drop(XInternAtom(display, "XdndDrop", False)),
          finished(XInternAtom(display, "XdndFinished", False)),
          type_list(XInternAtom(display, "XdndTypeList", False)),
          copy(XInternAtom(display, "XdndActionCopy", False)) {}
    Atom aware, enter, position, status, leave, drop, finished, type_list, copy;
};

// A drag over one of our windows, from its XdndEnter to its XdndLeave or
// XdndDrop.
struct Hover {
    Window source = None;
    std::optional<std::string> type;  // what will be asked for, if anything is offered that we take
    Tk_Window over = nullptr;         // the drop target under the pointer
    // Where the pointer was last said to be, in root coordinates over a
    // wrapper of ours.
    struct Position {
        Window wrapper;
        int x, y;
    };
    std::optional<Position> position;
};

// A drop whose data is on its way.
struct Drop {
    Window source;
    Window wrapper;
    DroppedList::Type type;
    std::unique_ptr<SelectionTransfer> transfer;
    // Its source began another drag: mutter's bridge drags from one window,
    // and X gives a vanished source's window id to a new one. Told of this
    // drop's end, that drag would take it for its own.
    bool source_moved_on = false;
};

class XdndTarget {
public:
    explicit XdndTarget(Tcl_Interp* interp)
        : interp_(interp), main_(Tk_MainWindow(interp)), display_(Tk_Display(main_)), atoms_(display_) {
        Tk_CreateGenericHandler(on_event, this);
    }
    ~XdndTarget() {
        Tk_DeleteGenericHandler(on_event, this);
        for (const Tk_Window widget : widgets_) {
            Tk_DeleteEventHandler(widget, StructureNotifyMask, on_widget_event, this);
        }
        for (const auto& [top, wrapper] : tops_)
            Tk_DeleteEventHandler(top, StructureNotifyMask, on_top_event, this);
    }
    XdndTarget(const XdndTarget&) = delete;
    XdndTarget& operator=(const XdndTarget&) = delete;

    void add(Tk_Window widget) {
        widgets_.insert(widget);
        Tk_CreateEventHandler(widget, StructureNotifyMask, on_widget_event, this);
        Tk_Window top = widget;
        while (!Tk_IsTopLevel(top)) top = Tk_Parent(top);
        // Tk makes the wrapper when it maps the top level first.
        if (tops_.emplace(top, None).second) Tk_CreateEventHandler(top, StructureNotifyMask, on_top_event, this);
        if (Tk_IsMapped(top)) declare_aware(top);
    }

private:
    static int on_event(ClientData self, XEvent* event) { return static_cast<XdndTarget*>(self)->take(*event); }

    static void on_widget_event(ClientData self, XEvent* event) {
        if (event->type != DestroyNotify) return;
        auto* target = static_cast<XdndTarget*>(self);
        const Tk_Window widget = Tk_IdToWindow(event->xany.display, event->xany.window);
        target->widgets_.erase(widget);
        target->tops_.erase(widget);
        if (target->hover_.over == widget) target->hover_.over = nullptr;
    }

    static void on_top_event(ClientData self, XEvent* event) {
        if (event->type != MapNotify) return;
        static_cast<XdndTarget*>(self)->declare_aware(Tk_IdToWindow(event->xany.display, event->xany.window));
    }

    void declare_aware(Tk_Window top) {
        const auto known = tops_.find(top);
        if (known == tops_.end() || known->second != None) return;
        const Window wrapper = wrapper_of(top);
        if (wrapper == None) return;
        known->second = wrapper;
        const long version = xdnd_version;
        XChangeProperty(display_, wrapper, atoms_.aware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XFlush(display_);
    }

    int take(const XEvent& event) {
        if (event.type == ClientMessage && is_wrapper(event.xclient.window)) {
            const XClientMessageEvent& message = event.xclient;
            if (message.message_type == atoms_.enter) return on_enter(message), 1;
            if (message.message_type == atoms_.position) return on_position(message), 1;
            if (message.message_type == atoms_.leave) return on_leave(message), 1;
            if (message.message_type == atoms_.drop) return on_drop(message), 1;
            return 0;
        }
        if (event.type != SelectionNotify && event.type != PropertyNotify) return 0;
        for (Drop& drop : drops_) {
            if (drop.transfer->take(event)) return 1;  // it may have ended the drop
        }
        return 0;
    }

    bool is_wrapper(Window window) const {
        return std::any_of(tops_.begin(), tops_.end(), [&](const auto& top) { return top.second == window; });
    }

    void on_enter(const XClientMessageEvent& message) {
        end_hover();
        hover_.source = static_cast<Window>(message.data.l[0]);
        for (Drop& drop : drops_) {
            if (drop.source == hover_.source) drop.source_moved_on = true;
        }
        hover_.type = preferred_list_type(offered_types(message));
    }

    // Three types fit in the message; a source that offers more lists them
    // all on its window.
    std::vector<std::string> offered_types(const XClientMessageEvent& message) {
        std::vector<Atom> types;
        if (message.data.l[1] & 1) {
            types = type_list(static_cast<Window>(message.data.l[0]));
        } else {
            for (int i = 2; i < 5; ++i) {
                if (message.data.l[i] != None) types.push_back(static_cast<Atom>(message.data.l[i]));
            }
        }
        std::vector<std::string> names;
        for (const Atom type : types) {
            if (char* name = XGetAtomName(display_, type)) {
                names.emplace_back(name);
                XFree(name);
            }
        }
        return names;
    }

    std::vector<Atom> type_list(Window source) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<Atom> types;
        if (XGetWindowProperty(display_, source, atoms_.type_list, 0, 1024, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const unsigned long*>(data);
            types.assign(atoms, atoms + count);
        }
        if (data) XFree(data);
        return types;
    }

    void on_position(const XClientMessageEvent& message) {
        const auto source = static_cast<Window>(message.data.l[0]);
        if (source != hover_.source) {  // no XdndEnter came first
            send(source, atoms_.status, {static_cast<long>(message.window), 0, 0, 0, None});
            return;
        }
        const int x = static_cast<int>((message.data.l[2] >> 16) & 0xFFFF);
        const int y = static_cast<int>(message.data.l[2] & 0xFFFF);
        hover_.position = Hover::Position{message.window, x, y};
        hover_over(hover_.type ? drop_target_at(message.window, x, y) : nullptr);
        const bool takes_it = hover_.over != nullptr;
        // Bit 1: positions are wanted all over the window, whose parts
        // show the drop ready one by one.
        send(source, atoms_.status,
             {static_cast<long>(message.window), takes_it ? 3L : 2L, 0, 0,
              takes_it ? static_cast<long>(atoms_.copy) : static_cast<long>(None)});
    }

    // The innermost drop target of the window that the drag source found
    // under the pointer. Another top level of ours above it (a box) is not
    // looked at: the source would have sent to that one.
    Tk_Window drop_target_at(Window wrapper, int root_x, int root_y) const {
        Tk_Window found = nullptr;
        int found_depth = -1;
        for (const Tk_Window widget : widgets_) {
            const int depth = depth_in(widget, wrapper);
            if (depth > found_depth && Tk_IsMapped(widget) && contains(widget, root_x, root_y)) {
                found = widget;
                found_depth = depth;
            }
        }
        return found;
    }

    // How far below its top level `widget` is, or -1 when that top level's
    // wrapper is not `wrapper`.
    int depth_in(Tk_Window widget, Window wrapper) const {
        int depth = 0;
        for (; !Tk_IsTopLevel(widget); widget = Tk_Parent(widget)) ++depth;
        const auto top = tops_.find(widget);
        return top != tops_.end() && top->second == wrapper ? depth : -1;
    }

    static bool contains(Tk_Window widget, int root_x, int root_y) {
        int x = 0, y = 0;
        Tk_GetRootCoords(widget, &x, &y);
        return root_x >= x && root_y >= y && root_x < x + Tk_Width(widget) && root_y < y + Tk_Height(widget);
    }

    void hover_over(Tk_Window widget) {
        if (widget == hover_.over) return;
        if (hover_.over) announce(hover_.over, "<<DropLeave>>");
        hover_.over = widget;
        if (widget) announce(widget, "<<DropEnter>>");
    }

    // A bridge from Wayland leaves right after it drops: a leave ends only
    // the drag that is hovering, never a drop already made.
    void on_leave(const XClientMessageEvent& message) {
        if (static_cast<Window>(message.data.l[0]) == hover_.source) end_hover();
    }

    void end_hover() {
        hover_over(nullptr);
        hover_ = Hover{};
    }

    // What is under the pointer decides, as the window is now: the part it
    // was held over may have gone (the note under the status line goes
    // with the last conversion) without the pointer moving.
    void on_drop(const XClientMessageEvent& message) {
        const auto source = static_cast<Window>(message.data.l[0]);
        const bool takes_it = source == hover_.source && hover_.type && hover_.position &&
                              drop_target_at(hover_.position->wrapper, hover_.position->x, hover_.position->y);
        const std::optional<std::string> type = hover_.type;
        const auto time = static_cast<Time>(message.data.l[2]);
        hover_.over = nullptr;  // the drop command restores the look
        end_hover();
        if (!takes_it) {
            finish(source, message.window, false);
            return;
        }
        const auto list_type =
            is_plain_text_type(*type) ? DroppedList::Type::plain_text : DroppedList::Type::uri_list;
        const auto drop = drops_.insert(drops_.end(), Drop{source, message.window, list_type, nullptr, false});
        drop->transfer = std::make_unique<SelectionTransfer>(
            display_, XInternAtom(display_, type->c_str(), False), time ? time : CurrentTime,
            [this, drop](bool read, std::string data) { on_data(drop, read, std::move(data)); });
    }

    void on_data(std::list<Drop>::iterator drop, bool read, std::string data) {
        const Drop ended = std::move(*drop);  // its transfer ends with this call
        drops_.erase(drop);
        bool taken = false;
        try {
            if (read) {
                const std::string token = keep_dropped_list(interp_, {ended.type, std::move(data)});
                taken = tcl_call(interp_, {drop_command, token}) == "copy";
            } else {
                tcl_call(interp_, {drop_failed_command, "The dropped files could not be read: " + data + "."});
            }
        } catch (const std::exception& e) {
            report_background_error(e.what());
        }
        if (!ended.source_moved_on) finish(ended.source, ended.wrapper, taken);
    }

    // Said to the window that dropped, whatever became of the drop.
    void finish(Window source, Window wrapper, bool taken) {
        send(source, atoms_.finished,
             {static_cast<long>(wrapper), taken ? 1L : 0L, taken ? static_cast<long>(atoms_.copy) : 0L, 0, 0});
    }

    void send(Window to, Atom type, std::initializer_list<long> data) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = to;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        int i = 0;
        for (const long word : data) event.xclient.data.l[i++] = word;
        XSendEvent(display_, to, False, NoEventMask, &event);
        XFlush(display_);
    }

    void announce(Tk_Window widget, const char* event) {
        try {
            tcl_call(interp_, {"event", "generate", Tk_PathName(widget), event});
        } catch (const std::exception& e) {
            report_background_error(e.what());
        }
    }

    Tcl_Interp* interp_;
    Tk_Window main_;
    Display* display_;
    Atoms atoms_;
    std::set<Tk_Window> widgets_;
    std::map<Tk_Window, Window> tops_;  // and their wrappers, once they have one
    Hover hover_;
    std::list<Drop> drops_;
};

XdndTarget& target_of(Tcl_Interp* interp) {
    return *static_cast<XdndTarget*>(Tcl_GetAssocData(interp, target_key, nullptr));
}

// The target goes with the main window, while the display is still open;
// the widgets it knows go before it.
void end_with_main_window(ClientData interp, XEvent* event) {
    if (event->type != DestroyNotify) return;
    auto* target = &target_of(static_cast<Tcl_Interp*>(interp));
    Tcl_DeleteAssocData(static_cast<Tcl_Interp*>(interp), target_key);
    delete target;
}

}  // namespace

void prepare_drops(Tcl_Interp* interp) {
    const Tk_Window main = Tk_MainWindow(interp);
    Display* display = Tk_Display(main);
    Tk_CreateErrorHandler(display, BadWindow, -1, -1, ignore_foreign_window_error, display);
    Tcl_SetAssocData(interp, target_key, nullptr, new XdndTarget(interp));
    Tk_CreateEventHandler(main, StructureNotifyMask, end_with_main_window, interp);
}

void make_drop_target(const TkRoot& root, std::string_view window) {
    const std::string path(window);
    const Tk_Window widget = Tk_NameToWindow(root.interp(), path.c_str(), Tk_MainWindow(root.interp()));
    if (!widget) throw TclError(Tcl_GetStringResult(root.interp()));
    target_of(root.interp()).add(widget);
}

}  // namespace vorlo

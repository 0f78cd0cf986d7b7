// A desktop notification whose action shows the pieces in the file
// manager, and the window's urgency hint, cleared once the window has the
// focus again.

#include "app/done_notice.h"

#include "file_manager.h"
#include "notifications.h"
#include "urgency_hint.h"

#include <tk.h>

namespace vorlo {
namespace {

constexpr const char* attended_command = "vorlo_window_attended";

}  // namespace

class DoneNotice::Teller {
public:
    explicit Teller(const TkRoot& root)
        : root_(root), notifications_([this](const auto& pieces) { files_.show_items(pieces); }) {
        Tcl_CreateObjCommand(root_.interp(), attended_command, on_attended, this, nullptr);
        root_.call({"bind", ".", "<FocusIn>", std::string("+") + attended_command});
        Tk_CreateEventHandler(Tk_MainWindow(root_.interp()), StructureNotifyMask, on_window_event, this);
    }
    ~Teller() {
        // Tk forgets the handlers of a window it destroyed.
        if (const Tk_Window main = Tk_MainWindow(root_.interp())) {
            Tk_DeleteEventHandler(main, StructureNotifyMask, on_window_event, this);
        }
        // The window's only binding of the focus; gone with the window.
        if (root_.call({"winfo", "exists", "."}) == "1") root_.call({"bind", ".", "<FocusIn>", ""});
        Tcl_DeleteCommand(root_.interp(), attended_command);
    }

    // Only while the window is not the active one: whoever looks at it
    // sees the notices already.
    void tell(const DropDone& done) {
        if (!root_.call({"focus"}).empty()) return;
        set_urgency_hint(root_, true);
        urgent_ = true;
        std::string body = done.first_failure;
        if (done.files == 1 && !done.pieces.empty()) body = "In " + folder_of(done.pieces.front());
        notifications_.show(done_summary(done), body, DoneNotice::show_in_folder, done.pieces);
    }

private:
    // The program ends soon after its window, without taking down what it
    // built: the notification goes now.
    static void on_window_event(ClientData data, XEvent* event) {
        if (event->type == DestroyNotify) static_cast<Teller*>(data)->notifications_.close();
    }

    static int on_attended(ClientData data, Tcl_Interp*, int, Tcl_Obj* const*) {
        auto& teller = *static_cast<Teller*>(data);
        if (teller.urgent_) set_urgency_hint(teller.root_, false);
        teller.urgent_ = false;
        return TCL_OK;
    }

    const TkRoot& root_;
    bool urgent_ = false;
    FileManager files_;
    // Last: its action asks the file manager.
    Notifications notifications_;
};

DoneNotice::DoneNotice(const TkRoot& root) : teller_(std::make_unique<Teller>(root)) {}
DoneNotice::~DoneNotice() = default;

void DoneNotice::drop_done(const DropDone& done) { teller_->tell(done); }

}  // namespace vorlo

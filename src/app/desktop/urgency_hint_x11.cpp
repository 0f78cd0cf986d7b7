#include "urgency_hint.h"

#include <X11/Xutil.h>
#include <tk.h>

namespace vorlo {

// The hints belong to Tk's wrapper, the parent of the window that "." draws
// in; the window manager's own frame, if any, is above that.
void set_urgency_hint(const TkRoot& root, bool urgent) {
    const Tk_Window main = Tk_MainWindow(root.interp());
    if (!main) return;
    Tk_MakeWindowExist(main);
    Display* display = Tk_Display(main);
    Window top = 0, wrapper = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, Tk_WindowId(main), &top, &wrapper, &children, &count)) return;
    if (children) XFree(children);
    XWMHints* hints = XGetWMHints(display, wrapper);
    XWMHints none{};
    XWMHints& changed = hints ? *hints : none;
    changed.flags = urgent ? (changed.flags | XUrgencyHint) : (changed.flags & ~XUrgencyHint);
    XSetWMHints(display, wrapper, &changed);
    if (hints) XFree(hints);
    XFlush(display);
}

}  // namespace vorlo

#include "app/notices.h"

#include <tk.h>

#include <algorithm>

namespace vorlo {

void Notices::show(const std::string& icon, const std::string& title, const std::string& message, BatchId batch) {
    waiting_.push_back({icon, title, message, batch});
    if (box_open_) return;  // the open box's caller shows it next

    box_open_ = true;
    while (!waiting_.empty()) {
        const Notice notice = std::move(waiting_.front());
        waiting_.pop_front();
        try {
            root_.call({"tk_messageBox", "-icon", notice.icon, "-title", notice.title, "-message", notice.message,
                        "-type", "ok"});
        } catch (...) {
            box_open_ = false;
            // A box that ended because its window was closed under it has
            // nothing more to say: the program is ending.
            if (!Tk_MainWindow(root_.interp())) return;
            throw;
        }
    }
    box_open_ = false;
}

std::size_t Notices::waiting_from(BatchId batch) const {
    return static_cast<std::size_t>(
        std::count_if(waiting_.begin(), waiting_.end(), [&](const Notice& notice) { return notice.batch == batch; }));
}

}  // namespace vorlo

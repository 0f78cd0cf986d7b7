#include "app/notices.h"

namespace vorlo {

void Notices::show(const std::string& icon, const std::string& title, const std::string& message) {
    waiting_.push_back({icon, title, message});
    if (box_open_) return;  // the open box's caller shows it next

    box_open_ = true;
    while (!waiting_.empty()) {
        const Notice notice = std::move(waiting_.front());
        waiting_.pop_front();
        try {
            root_.call({"tk_messageBox", "-icon", notice.icon, "-title", notice.title, "-message", notice.message,
                        "-type", "ok"});
        } catch (...) {
            box_open_ = false;  // the window is going away
            throw;
        }
    }
    box_open_ = false;
}

}  // namespace vorlo

// The taskbar button flashes until the window comes to the front.

#include "app/done_notice.h"

#include "app/taskbar_api.h"

namespace vorlo {

class DoneNotice::Teller {
public:
    explicit Teller(const TkRoot& root) : root_(root) {}

    // Only while the window is not the active one: whoever looks at it
    // sees the notices already.
    void tell() {
        if (!root_.call({"focus"}).empty()) return;
        FLASHWINFO flash{};
        flash.cbSize = sizeof flash;
        flash.hwnd = main_frame(root_);
        flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
        taskbar_api().flash_window(&flash);
    }

private:
    const TkRoot& root_;
};

DoneNotice::DoneNotice(const TkRoot& root) : teller_(std::make_unique<Teller>(root)) {}
DoneNotice::~DoneNotice() = default;

void DoneNotice::drop_done(const DropDone& /*done*/) { teller_->tell(); }

}  // namespace vorlo

// A power request keeps the system from sleeping while conversions run;
// `powercfg /requests` lists it with its reason.

#include "app/keep_awake.h"

#include "app/background_error.h"
#include "system/power_request.h"

namespace vorlo {

// The request handle is the whole state: hold() fills it when null, release() ends it, and
// destruction releases what is still held.
class KeepAwake::Holder {
public:
    explicit Holder(std::function<void()> unheld) : unheld_(std::move(unheld)) {}
    ~Holder() { release(); }

    void hold(const std::string& reason) {
        // While one request holds, a changed reason is dropped: "(1 of 5)" stays listed during
        // file 2.
        if (request_) return;
        request_ = make_power_request(reason);
        // A refusal leaves the handle null, so later calls try again, but silently once told_ is
        // set.
        if (request_ || told_) return;
        told_ = true;
        report_background_error(std::string(KeepAwake::unheld_text) + ": Windows refused the power request");
        unheld_();
    }

    void release() {
        if (request_) end_power_request(request_);
        // Null lets the next hold() ask anew and keeps a repeated release from ending the handle
        // twice.
        request_ = nullptr;
    }

private:
    std::function<void()> unheld_;
    HANDLE request_ = nullptr;
    bool told_ = false;
};

KeepAwake::KeepAwake(std::function<void()> unheld) : holder_(std::make_unique<Holder>(std::move(unheld))) {}
KeepAwake::~KeepAwake() = default;

void KeepAwake::hold(const std::string& reason) { holder_->hold(reason); }
void KeepAwake::release() { holder_->release(); }

}  // namespace vorlo

// A power request keeps the system from sleeping while conversions run;
// `powercfg /requests` lists it with its reason.

#include "app/keep_awake.h"

#include "app/background_error.h"
#include "app/power_request_api.h"
#include "system/utf8_path.h"

#include <windows.h>

namespace vorlo {

PowerRequestApi& power_request_api() {
    static PowerRequestApi api{PowerCreateRequest, PowerSetRequest, PowerClearRequest};
    return api;
}

class KeepAwake::Holder {
public:
    explicit Holder(std::function<void()> unheld) : unheld_(std::move(unheld)) {}
    ~Holder() { release(); }

    void hold(const std::string& reason) {
        if (request_) return;
        std::wstring text = path_from_utf8(reason).native();
        REASON_CONTEXT context{};
        context.Version = POWER_REQUEST_CONTEXT_VERSION;
        context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
        context.Reason.SimpleReasonString = text.data();
        const PowerRequestApi& api = power_request_api();
        const HANDLE request = api.create(&context);
        if (request != INVALID_HANDLE_VALUE && api.set(request, PowerRequestSystemRequired)) {
            request_ = request;
            return;
        }
        if (request != INVALID_HANDLE_VALUE) CloseHandle(request);
        if (!told_) {
            told_ = true;
            report_background_error(std::string(KeepAwake::unheld_text) + ": Windows refused the power request");
            unheld_();
        }
    }

    void release() {
        if (!request_) return;
        power_request_api().clear(request_, PowerRequestSystemRequired);
        CloseHandle(request_);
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

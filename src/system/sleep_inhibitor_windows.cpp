// A power request, which `powercfg /requests` lists with its reason.

#include "system/sleep_inhibitor.h"

#include "system/utf8_path.h"

#include <windows.h>

namespace vorlo {

class SleepInhibitor::Held {
public:
    explicit Held(const std::string& why) {
        std::wstring text = path_from_utf8(why).native();
        REASON_CONTEXT context{};
        context.Version = POWER_REQUEST_CONTEXT_VERSION;
        context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
        context.Reason.SimpleReasonString = text.data();
        request_ = PowerCreateRequest(&context);
        if (request_ != INVALID_HANDLE_VALUE && !PowerSetRequest(request_, PowerRequestSystemRequired)) {
            CloseHandle(request_);
            request_ = INVALID_HANDLE_VALUE;
        }
    }
    ~Held() {
        if (request_ == INVALID_HANDLE_VALUE) return;
        PowerClearRequest(request_, PowerRequestSystemRequired);
        CloseHandle(request_);
    }

private:
    HANDLE request_;
};

SleepInhibitor::SleepInhibitor(const std::string& why) : held_(std::make_unique<Held>(why)) {}
SleepInhibitor::~SleepInhibitor() = default;

}  // namespace vorlo

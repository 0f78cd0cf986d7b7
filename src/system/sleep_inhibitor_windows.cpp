// A power request, which `powercfg /requests` lists with its reason.

#include "system/sleep_inhibitor.h"

#include "system/power_request.h"

namespace vorlo {

class SleepInhibitor::Held {
public:
    explicit Held(const std::string& why) : request_(make_power_request(why)) {}
    ~Held() {
        if (request_) end_power_request(request_);
    }

private:
    HANDLE request_;
};

SleepInhibitor::SleepInhibitor(const std::string& why) : held_(std::make_unique<Held>(why)) {}
SleepInhibitor::~SleepInhibitor() = default;

}  // namespace vorlo

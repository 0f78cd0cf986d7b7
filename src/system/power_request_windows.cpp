/*
 * Makes a power request in two steps, create then set, and hands out only one that passed both;
 * the calls go through one replaceable table.
 */
#include "system/power_request.h"

#include "system/utf8_path.h"

namespace vorlo {

PowerRequestApi& power_request_api() {
    static PowerRequestApi api{PowerCreateRequest, PowerSetRequest, PowerClearRequest};
    return api;
}

HANDLE make_power_request(const std::string& why) {
    // The context only points at this text, so it must outlive the call to create.
    std::wstring text = path_from_utf8(why).native();
    REASON_CONTEXT context{};
    context.Version = POWER_REQUEST_CONTEXT_VERSION;
    context.Flags = POWER_REQUEST_CONTEXT_SIMPLE_STRING;
    context.Reason.SimpleReasonString = text.data();
    const PowerRequestApi& api = power_request_api();
    const HANDLE request = api.create(&context);
    // Callers test for nullptr, which this failure value is not.
    if (request == INVALID_HANDLE_VALUE) return nullptr;
    if (api.set(request, PowerRequestSystemRequired)) return request;
    CloseHandle(request);
    return nullptr;
}

void end_power_request(HANDLE request) {
    power_request_api().clear(request, PowerRequestSystemRequired);
    CloseHandle(request);
}

}  // namespace vorlo

#pragma once

#include <windows.h>

#include <string>

namespace vorlo {

// The power API through which Windows is kept awake: the system's own,
// unless a test has put stand-ins in its place (wine implements the calls
// as stubs that refuse every request).
struct PowerRequestApi {
    HANDLE(WINAPI* create)(PREASON_CONTEXT context);
    BOOL(WINAPI* set)(HANDLE request, POWER_REQUEST_TYPE type);
    BOOL(WINAPI* clear)(HANDLE request, POWER_REQUEST_TYPE type);
};

PowerRequestApi& power_request_api();

// A request that keeps the system from sleeping, which `powercfg /requests`
// lists with `why`; none (nullptr) when Windows refuses it.
HANDLE make_power_request(const std::string& why);
// Clears and closes a request made above.
void end_power_request(HANDLE request);

}  // namespace vorlo

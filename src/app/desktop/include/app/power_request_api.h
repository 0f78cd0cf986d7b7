#pragma once

#include <windows.h>

namespace vorlo {

// The power API that KeepAwake calls on Windows: the system's own, unless
// a test has put stand-ins in its place (wine implements the calls as stubs
// that refuse every request).
struct PowerRequestApi {
    HANDLE(WINAPI* create)(PREASON_CONTEXT context);
    BOOL(WINAPI* set)(HANDLE request, POWER_REQUEST_TYPE type);
    BOOL(WINAPI* clear)(HANDLE request, POWER_REQUEST_TYPE type);
};

PowerRequestApi& power_request_api();

}  // namespace vorlo

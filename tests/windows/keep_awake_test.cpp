// The power request that keeps Windows awake while conversions run. wine
// implements the power API as stubs that refuse every request, so stand-ins
// take the system's place here (the program's own seam).

#include "app/keep_awake.h"
#include "system/power_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlo {
namespace {

std::vector<std::string> power_calls;

HANDLE WINAPI create_request(PREASON_CONTEXT context) {
    const std::wstring reason = context->Reason.SimpleReasonString;
    power_calls.push_back("create " + std::string(reason.begin(), reason.end()));
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);  // a handle of its own to close
}
BOOL WINAPI set_request(HANDLE, POWER_REQUEST_TYPE type) {
    power_calls.push_back("set " + std::to_string(type));
    return TRUE;
}
BOOL WINAPI clear_request(HANDLE, POWER_REQUEST_TYPE type) {
    power_calls.push_back("clear " + std::to_string(type));
    return TRUE;
}

TEST(WindowsKeepAwake, APowerRequestIsMadeWhileHeldAndClearedAfter) {
    const PowerRequestApi system = power_request_api();
    power_request_api() = {create_request, set_request, clear_request};
    int unheld = 0;
    {
        KeepAwake awake([&] { ++unheld; });
        awake.hold("Converting talk.mkv (1 of 2)");
        awake.hold("Converting more.mkv (2 of 2)");  // already held: nothing
        awake.release();
        awake.release();
        awake.hold("Converting last.mkv (1 of 1)");
    }  // released with the window
    power_request_api() = system;
    const std::string required = std::to_string(PowerRequestSystemRequired);
    EXPECT_EQ(power_calls, (std::vector<std::string>{"create Converting talk.mkv (1 of 2)", "set " + required,
                                                     "clear " + required, "create Converting last.mkv (1 of 1)",
                                                     "set " + required, "clear " + required}));
    EXPECT_EQ(unheld, 0);
}

HANDLE WINAPI refuse_request(PREASON_CONTEXT) { return INVALID_HANDLE_VALUE; }

// A system that refuses: the user is told once, however often it is asked.
TEST(WindowsKeepAwake, ARefusedRequestIsSaidOnce) {
    const PowerRequestApi system = power_request_api();
    power_request_api() = {refuse_request, set_request, clear_request};
    int unheld = 0;
    {
        KeepAwake awake([&] { ++unheld; });
        for (int batch = 0; batch < 3; ++batch) {
            awake.hold("Converting talk.mkv (1 of 1)");
            awake.release();
        }
    }
    power_request_api() = system;
    EXPECT_EQ(unheld, 1);
}

}  // namespace
}  // namespace vorlo

// Around a conversion in the real window: the power request, the taskbar
// button's progress, and its flashing when a drop is done while the
// window is not the active one. wine refuses power requests and its
// taskbar list answers without showing anything, so stand-ins take the
// system's calls here (the program's own seams).

#include "app/drop_target.h"
#include "app/taskbar_api.h"
#include "app/tk_root.h"
#include "app/video_processor.h"
#include "system/power_request.h"
#include "system/utf8_path.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace vorlo {
namespace {

std::vector<std::string> calls;

HANDLE WINAPI create_request(PREASON_CONTEXT context) {
    const std::wstring reason = context->Reason.SimpleReasonString;
    calls.push_back("power request: " + std::string(reason.begin(), reason.end()));
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
}
BOOL WINAPI set_request(HANDLE, POWER_REQUEST_TYPE) { return TRUE; }
BOOL WINAPI clear_request(HANDLE, POWER_REQUEST_TYPE) {
    calls.push_back("power request cleared");
    return TRUE;
}

HRESULT set_progress_value(HWND window, ULONGLONG completed, ULONGLONG total) {
    if (window && total == 1000) calls.push_back("progress " + std::to_string(completed));
    return S_OK;
}
HRESULT set_progress_state(HWND window, TBPFLAG state) {
    const char* name = state == TBPF_NORMAL       ? "normal"
                       : state == TBPF_ERROR      ? "error"
                       : state == TBPF_NOPROGRESS ? "none"
                                                  : "?";
    if (window) calls.push_back(std::string("state ") + name);
    return S_OK;
}
BOOL WINAPI flash_window(PFLASHWINFO flash) {
    if (flash->hwnd && (flash->dwFlags & FLASHW_TIMERNOFG)) calls.push_back("flash");
    return TRUE;
}

// Nobody is there to read the boxes: each is answered as it opens.
class BoxCloser {
public:
    BoxCloser()
        : thread_([this] {
              while (!done_) {
                  if (HWND box = FindWindowW(L"#32770", nullptr)) PostMessageW(box, WM_COMMAND, IDOK, 0);
                  Sleep(100);
              }
          }) {}
    ~BoxCloser() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

void run_events_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
}

std::size_t count_of(const std::string& call) {
    return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

TEST(WindowsOutsideTheWindow, AConversionKeepsWindowsAwakeShowsOnTheTaskbarAndFlashesItWhenDone) {
    const PowerRequestApi system_power = power_request_api();
    const TaskbarApi system_taskbar = taskbar_api();
    power_request_api() = {create_request, set_request, clear_request};
    taskbar_api() = {set_progress_value, set_progress_state, flash_window};
    test::TempFolder dir;
    std::filesystem::copy_file(path_from_utf8(STAND_IN), path_from_utf8(dir / "ffmpeg.exe"));
    std::ofstream(path_from_utf8(dir / "slow talk.mkv")) << "video";

    Tcl_FindExecutable(nullptr);
    Tcl_Interp* interp = Tcl_CreateInterp();
    {
        TkRoot root(interp);
        prepare_drops(interp);
        VideoProcessorApp app(
            root, [&] { return dir / "ffmpeg.exe"; }, [] { return std::string(VORLO_GUARD); });
        BoxCloser boxes;
        // Not the active window: minimised, as whoever walked away left it.
        root.call({"wm", "iconify", "."});
        run_events_until([] { return false; }, std::chrono::seconds(1));
        EXPECT_EQ(root.call({"focus"}), "");

        app.open_files({dir / "slow talk.mkv"});
        run_events_until([] { return count_of("power request cleared") == 1; }, std::chrono::seconds(30));
        app.open_files({dir / "missing.mkv"});
        run_events_until([] { return count_of("state none") == 2; }, std::chrono::seconds(30));
        Tcl_Eval(interp, "destroy .");
    }
    Tcl_DeleteInterp(interp);
    power_request_api() = system_power;
    taskbar_api() = system_taskbar;

    std::string said;
    for (const std::string& call : calls) said += call + "\n";
    SCOPED_TRACE(said);
    // The first drop: held, shown rising, flashed when done, then let go.
    const auto at = [](const std::string& call) {
        return std::find(calls.begin(), calls.end(), call) - calls.begin();
    };
    // The request waits for the converter's first progress, so the taskbar
    // may show the file before it.
    const auto held = at("power request: Converting slow talk.mkv (1 of 1)");
    ASSERT_LT(held, static_cast<long>(calls.size())) << "no power request";
    EXPECT_EQ(count_of("power request: Converting slow talk.mkv (1 of 1)"), 1u);
    EXPECT_LT(held, at("flash"));
    EXPECT_LT(at("state normal"), at("flash"));
    std::vector<long> progress;
    for (const std::string& call : calls) {
        if (call.starts_with("progress ")) progress.push_back(std::stol(call.substr(9)));
    }
    ASSERT_GE(progress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << "the progress went back";
    EXPECT_GE(progress.back(), 750);
    EXPECT_GE(count_of("flash"), 1u);
    EXPECT_LT(at("flash"), at("state none"));
    EXPECT_LT(at("flash"), at("power request cleared"));
    // The second: a file that fails shows the error state, then none.
    const auto error = std::find(calls.begin(), calls.end(), "state error");
    ASSERT_NE(error, calls.end()) << "a failure was not shown";
    EXPECT_NE(std::find(error, calls.end(), "state none"), calls.end());
}

}  // namespace
}  // namespace vorlo

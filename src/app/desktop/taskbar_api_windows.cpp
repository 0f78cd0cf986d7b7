/*
 * Gives callers a table of three functions for driving the taskbar button, and the window handle
 * to pass to them. The two progress functions share one COM object, made at the first call, while
 * flashing goes straight to FlashWindowEx.
 */
#include "app/taskbar_api.h"

#include "app/tk_root.h"

#include <cstdlib>

namespace vorlo {
namespace {

// Made once, on the UI thread, for the program's life.
ITaskbarList3* taskbar_list() {
    static ITaskbarList3* const list = [] {
        // Already initialised, in whatever mode, is as good.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ITaskbarList3* made = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&made)))) {
            return static_cast<ITaskbarList3*>(nullptr);
        }
        if (FAILED(made->HrInit())) {
            made->Release();
            return static_cast<ITaskbarList3*>(nullptr);
        }
        return made;
    }();
    return list;
}

// A failed creation is remembered as null and not tried again, so each later call returns
// E_NOINTERFACE.
HRESULT set_progress_value(HWND window, ULONGLONG completed, ULONGLONG total) {
    ITaskbarList3* list = taskbar_list();
    return list ? list->SetProgressValue(window, completed, total) : E_NOINTERFACE;
}

HRESULT set_progress_state(HWND window, TBPFLAG state) {
    ITaskbarList3* list = taskbar_list();
    return list ? list->SetProgressState(window, state) : E_NOINTERFACE;
}

}  // namespace

TaskbarApi& taskbar_api() {
    static TaskbarApi api{set_progress_value, set_progress_state, FlashWindowEx};
    return api;
}

// Tk gives the handle as hexadecimal text: "0x1a2b" becomes 0x1A2B, and text that is no number a
// null handle.
HWND main_frame(const TkRoot& root) {
    return reinterpret_cast<HWND>(std::strtoull(root.call({"wm", "frame", "."}).c_str(), nullptr, 16));
}

}  // namespace vorlo

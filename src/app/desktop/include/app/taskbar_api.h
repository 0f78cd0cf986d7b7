#pragma once

#include <windows.h>
#include <shobjidl.h>

namespace vorlo {

// The taskbar calls that TaskbarProgress and DoneNotice make on Windows:
// the system's own (ITaskbarList3, FlashWindowEx), unless a test has put
// stand-ins in their place (wine's taskbar list answers without showing
// anything, so nothing there tells whether it was called).
struct TaskbarApi {
    HRESULT (*set_progress_value)(HWND window, ULONGLONG completed, ULONGLONG total);
    HRESULT (*set_progress_state)(HWND window, TBPFLAG state);
    BOOL(WINAPI* flash_window)(PFLASHWINFO flash);
};

TaskbarApi& taskbar_api();

// The window handle of the main window's frame, which the taskbar button
// stands for.
HWND main_frame(const class TkRoot& root);

}  // namespace vorlo

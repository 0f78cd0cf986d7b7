// Drops from Explorer: an OLE drop target on each registered widget's
// window, reading the dropped files as CF_HDROP. What it tells the
// application is what the XDND target tells it on X11.

#include "app/drop_target.h"

#include "app/background_error.h"
#include "app/tcl_call.h"
#include "system/utf8_path.h"

#include <windows.h>

#include <ole2.h>
#include <shellapi.h>
#include <tk.h>
#include <tkPlatDecls.h>

#include <string>
#include <vector>

namespace vorlo {
namespace {

FORMATETC file_list_format() { return {CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}; }

// Asks only whether the format is on offer, without fetching the data, so it is cheap enough for
// the start of a drag.
bool holds_files(IDataObject* data) {
    FORMATETC format = file_list_format();
    return data && data->QueryGetData(&format) == S_OK;
}

// Empty when there is no data object, it does not hand over the list, or the memory cannot be
// locked; Drop then ends with no effect.
std::vector<std::string> dropped_files(IDataObject* data) {
    FORMATETC format = file_list_format();
    STGMEDIUM medium{};
    std::vector<std::string> files;
    if (!data || data->GetData(&format, &medium) != S_OK) return files;
    if (const auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count; ++i) {
            // The first call returns the length without the NUL, the second needs room for it: a
            // name of 8 characters gets a string of size 8 and a stated buffer of 9, the NUL
            // landing on the string's own terminator.
            std::wstring name(DragQueryFileW(drop, i, nullptr, 0), L'\0');
            DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
            files.push_back(utf8_of(std::filesystem::path(name)));
        }
        GlobalUnlock(medium.hGlobal);
    }
    ReleaseStgMedium(&medium);
    return files;
}

// As a Tcl list, the form the drop command takes on every platform.
std::string as_tcl_list(const std::vector<std::string>& files) {
    Tcl_Obj* list = Tcl_NewListObj(0, nullptr);
    // A new object has no references; holding one makes the decrement below free it, after its
    // text has been copied out.
    Tcl_IncrRefCount(list);
    for (const std::string& file : files) {
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(file.data(), static_cast<int>(file.size())));
    }
    std::string text = Tcl_GetString(list);
    Tcl_DecrRefCount(list);
    return text;
}

// OLE calls this object during a drag: DragEnter decides whether the data is of use, DragOver and
// DragLeave go by that decision, and Drop hands the files to the Tcl command. It lives by its
// reference count and deletes itself at zero.
class DropTarget final : public IDropTarget {
public:
    DropTarget(Tcl_Interp* interp, std::string window) : interp_(interp), window_(std::move(window)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id == IID_IUnknown || id == IID_IDropTarget) {
            *object = static_cast<IDropTarget*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local, as no member may be read after the delete.
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        // Remembered because DragOver is not given the data object.
        takes_it_ = holds_files(data);
        if (takes_it_) announce("<<DropEnter>>");
        *effect = takes_it_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = takes_it_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        // Sent only to match an earlier <<DropEnter>>, so a drag without files causes neither
        // event.
        if (takes_it_) announce("<<DropLeave>>");
        takes_it_ = false;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL, DWORD* effect) override {
        // OLE sends no DragLeave after a drop, so the state is reset here.
        takes_it_ = false;
        *effect = DROPEFFECT_NONE;
        const std::vector<std::string> files = dropped_files(data);
        if (files.empty()) return S_OK;
        try {
            // The source is told of a copy only if the command returns "copy"; with another result
            // or an error the effect stays none.
            if (tcl_call(interp_, {drop_command, as_tcl_list(files)}) == "copy") *effect = DROPEFFECT_COPY;
        } catch (const std::exception& e) {
            report_background_error(e.what());  // OLE must not be unwound through
        }
        return S_OK;
    }

private:
    // Errors stop here, since the callers are themselves called by OLE.
    void announce(const char* event) {
        try {
            tcl_call(interp_, {"event", "generate", window_, event});
        } catch (const std::exception& e) {
            report_background_error(e.what());
        }
    }

    // Starts at one, the reference of whoever creates the object.
    LONG references_ = 1;
    Tcl_Interp* interp_;
    std::string window_;
    bool takes_it_ = false;
};

// A window's registration must go before the window does.
void revoke_when_destroyed(ClientData window, XEvent* event) {
    if (event->type == DestroyNotify) RevokeDragDrop(static_cast<HWND>(window));
}

}  // namespace

void prepare_drops(Tcl_Interp* /*interp*/) {
    // Needed on this thread before RegisterDragDrop. If OLE is already initialised the result is
    // S_FALSE, which FAILED does not count as an error.
    const HRESULT result = OleInitialize(nullptr);
    if (FAILED(result))
        throw TclError("drag and drop is not available (OLE error " + std::to_string(result) + ")");
}

void make_drop_target(const TkRoot& root, std::string_view window) {
    const std::string path(window);
    const Tk_Window widget = Tk_NameToWindow(root.interp(), path.c_str(), Tk_MainWindow(root.interp()));
    if (!widget) throw TclError(Tcl_GetStringResult(root.interp()));
    // Tk creates windows lazily, and the handle exists only once the window does.
    Tk_MakeWindowExist(widget);
    const HWND handle = Tk_GetHWND(Tk_WindowId(widget));
    auto* target = new DropTarget(root.interp(), path);
    const HRESULT result = RegisterDragDrop(handle, target);
    // Gives up the creator's reference; if registration failed, it was the last one and the target
    // is deleted here.
    target->Release();  // the registration holds it from here on
    if (FAILED(result))
        throw TclError("cannot take drops on " + path + " (OLE error " + std::to_string(result) + ")");
    // Added only after a successful registration, so there is one to revoke.
    Tk_CreateEventHandler(widget, StructureNotifyMask, revoke_when_destroyed, handle);
}

}  // namespace vorlo

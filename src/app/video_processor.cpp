#include "app/video_processor.h"

#include "app/drop_data.h"
#include "app/drop_target.h"
#include "app/engine_check.h"

#include <exception>

namespace vorlo {
namespace {

constexpr const char* window_title = "Vorlo Video Cutter (720p + 15min)";
constexpr const char* drop_area_text =
    "Drag & Drop Video Here\n(Auto-converts to 720p & Splits into 15 min chunks)";

// Tk calls this for every <<Drop>> on the drop area; tkdnd hands the data
// over as one list-quoted word and takes the result as the drop's action.
int drop_command_proc(ClientData app, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "data");
        return TCL_ERROR;
    }
    try {
        const std::string action = static_cast<VideoProcessorApp*>(app)->drop(Tcl_GetString(objv[1]));
        Tcl_SetObjResult(interp, Tcl_NewStringObj(action.c_str(), -1));
        return TCL_OK;
    } catch (const std::exception& e) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
        return TCL_ERROR;
    }
}

}  // namespace

VideoProcessorApp::VideoProcessorApp(TkRoot& root_window, const EngineLocator& locate_engine)
    : root(root_window),
      label{&root_window, ".drop_area"},
      status_label{&root_window, ".status_line"},
      view_(std::make_shared<BatchesView>(root_window, status_label.path)),
      report_(root_window, view_) {
    root.call({"wm", "title", ".", window_title});
    root.call({"wm", "geometry", ".", "600x400"});

    std::string status_text = "System Ready";
    std::string status_color = "green";
    try {
        ffmpeg_path = locate_engine();
        make_owner_executable(*ffmpeg_path);
    } catch (const std::exception& e) {
        ffmpeg_path.reset();
        status_text = std::string("Error: Engine not found (") + e.what() + ")";
        status_color = "red";
    }

    root.call({"label", label.path, "-text", drop_area_text, "-bg", "lightgray", "-font", "Arial 14",
               "-justify", "center"});
    root.call({"pack", label.path, "-side", "top", "-padx", "20", "-pady", "20", "-expand", "1", "-fill",
               "both"});

    Tcl_CreateObjCommand(root.interp(), drop_command, drop_command_proc, this, nullptr);
    make_drop_target(root, label.path);

    root.call({"label", status_label.path, "-text", status_text, "-fg", status_color, "-bd", "1",
               "-relief", "sunken", "-anchor", "w"});
    root.call({"pack", status_label.path, "-side", "bottom", "-fill", "x"});
    // The rest of the window takes files too: a drop that misses the drop
    // area by a few pixels, onto a batch's row or the status line, counts.
    make_drop_target(root, ".");
    make_drop_target(root, status_label.path);

    if (ffmpeg_path) batches_.emplace(*ffmpeg_path, report_, converters_for_this_machine());
}

std::string VideoProcessorApp::drop(const std::string& data) {
    const std::vector<std::string> files = split_drop_data(data);
    if (!batches_) {
        root.post([view = std::weak_ptr(view_)] {
            if (const auto alive = view.lock()) alive->notice("error", "Error", "Video engine (FFmpeg) not found.");
        });
        return "refuse_drop";
    }
    batches_->start(files);
    return "copy";
}

}  // namespace vorlo

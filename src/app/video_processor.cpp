#include "app/video_processor.h"

#include "app/batch_progress.h"
#include "app/drop_data.h"
#include "app/engine_check.h"
#include "conversion/source_path.h"

#include <exception>
#include <thread>

namespace vorlo {
namespace {

constexpr const char* window_title = "Vorlo Video Cutter (720p + 15min)";
constexpr const char* drop_area_text =
    "Drag & Drop Video Here\n(Auto-converts to 720p & Splits into 15 min chunks)";
constexpr const char* drop_command = "vorlo_drop";

// Tk calls this for every <<Drop>> on the drop area; tkdnd hands the data
// over as one list-quoted word and takes the result as the drop's action.
int drop_command_proc(ClientData app, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "data");
        return TCL_ERROR;
    }
    try {
        static_cast<VideoProcessorApp*>(app)->drop(Tcl_GetString(objv[1]));
    } catch (const std::exception& e) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj("copy", -1));
    return TCL_OK;
}

}  // namespace

VideoProcessorApp::VideoProcessorApp(TkRoot& root_window, const EngineLocator& locate_engine)
    : root(root_window),
      label{&root_window, ".drop_area"},
      status_label{&root_window, ".status_line"},
      notices_(root_window) {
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
    root.call({"tkdnd::drop_target", "register", label.path, "DND_Files"});
    root.call({"bind", label.path, "<<Drop>>", std::string(drop_command) + " %D"});

    root.call({"label", status_label.path, "-text", status_text, "-fg", status_color, "-bd", "1",
               "-relief", "sunken", "-anchor", "w"});
    root.call({"pack", status_label.path, "-side", "bottom", "-fill", "x"});
}

void VideoProcessorApp::drop(const std::string& data) {
    std::vector<std::string> files = split_drop_data(data);
    if (!ffmpeg_path) {
        notices_.show("error", "Error", "Video engine (FFmpeg) not found.");
        return;
    }
    // Detached: closing the window must not wait for a running batch.
    std::thread([this, files = std::move(files), row = ".batch" + std::to_string(++batches_started_)] {
        start_processing(files, row);
    }).detach();
}

void VideoProcessorApp::start_processing(const std::vector<std::string>& files, const std::string& row_path) {
    post_status("Processing... This may take a while. Do not close.", "blue");
    {
        BatchProgress progress(root, row_path, status_label.path);
        for (std::size_t i = 0; i < files.size(); ++i) {
            progress.start_file(split_source_path(files[i]).filename, i + 1, files.size());
            process_video(files[i], [&](const ConversionProgress& p) { progress.update(p); });
        }
    }
    post_status("Done! Ready for more.", "green");
}

void VideoProcessorApp::process_video(const std::string& file_path, const ProgressReader& on_progress) {
    try {
        convert_to_pieces(*ffmpeg_path, file_path, on_progress);
        post_notice("info", "Success", "Finished: " + split_source_path(file_path).filename);
    } catch (const std::exception& e) {
        post_notice("error", "Error", std::string("Failed: ") + e.what());
    } catch (...) {
        post_notice("error", "Error", "Failed: an unknown error occurred");
    }
}

void VideoProcessorApp::set_status(const std::string& text, const std::string& colour) const {
    status_label.configure({"-text", text, "-fg", colour});
}

void VideoProcessorApp::post_status(const std::string& text, const std::string& colour) {
    root.post([this, text, colour] { set_status(text, colour); });
}

void VideoProcessorApp::post_notice(const std::string& icon, const std::string& title,
                                    const std::string& message) {
    root.post([this, icon, title, message] { notices_.show(icon, title, message); });
}

}  // namespace vorlo

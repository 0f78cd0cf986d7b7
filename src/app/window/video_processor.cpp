#include "app/video_processor.h"

#include "app/background_error.h"
#include "app/chosen_file.h"
#include "app/drop_data.h"
#include "app/drop_target.h"
#include "app/dropped_list.h"
#include "app/engine_check.h"
#include "app/platform.h"

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace vorlo {
namespace {

constexpr const char* window_title = "Vorlo Video Cutter (720p + 15min)";
constexpr const char* drop_area_text =
    "Drag & Drop Video Here\n(Auto-converts to 720p & Splits into 15 min chunks)";

constexpr const char* choose_command = "vorlo_choose_files";
constexpr const char* drag_over_command = "vorlo_drag_over";
constexpr const char* drop_ready_colour = "lightsteelblue";

// Video types first in the chooser; "All files" for the rest.
constexpr const char* chooser_types =
    "{{Video files} {.mp4 .mkv .mov .avi .webm .m4v .mpg .mpeg .wmv .flv .ts .mts .m2ts .3gp .ogv}} "
    "{{All files} *}";

// Starts of the program that come within this of each other, as a file
// manager makes them when it opens several files at once, hand over one
// batch.
constexpr std::chrono::milliseconds starts_of_one_opening{500};

using AppCommand = std::string (*)(VideoProcessorApp& app, int objc, Tcl_Obj* const objv[]);

// Calls an operation of the application from Tcl; its result is the
// command's. An exception becomes a Tcl error, reported in the background.
template <AppCommand command>
int app_command_proc(ClientData app, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
    try {
        const std::string result = command(*static_cast<VideoProcessorApp*>(app), objc, objv);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(result.c_str(), -1));
        return TCL_OK;
    } catch (const std::exception& e) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(e.what(), -1));
        return TCL_ERROR;
    }
}

// The drop target hands a drop's data over as one word and takes the
// result as the drop's action.
std::string on_drop(VideoProcessorApp& app, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) throw std::runtime_error("usage: vorlo_drop data");
    return app.drop(Tcl_GetString(objv[1]));
}

std::string on_drop_failed(VideoProcessorApp& app, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) throw std::runtime_error("usage: vorlo_drop_failed reason");
    app.drop_failed(Tcl_GetString(objv[1]));
    return "";
}

std::string on_choose(VideoProcessorApp& app, int /*objc*/, Tcl_Obj* const* /*objv*/) {
    app.choose_files();
    return "";
}

std::string on_cancel(VideoProcessorApp& app, int objc, Tcl_Obj* const objv[]) {
    Tcl_WideInt batch = 0;
    if (objc != 2 || Tcl_GetWideIntFromObj(nullptr, objv[1], &batch) != TCL_OK || batch < 1) {
        throw std::runtime_error("usage: vorlo_cancel_batch batch");
    }
    app.cancel(static_cast<BatchId>(batch));
    return "";
}

std::string on_resume(VideoProcessorApp& app, int /*objc*/, Tcl_Obj* const* /*objv*/) {
    app.resume_interrupted();
    return "";
}

std::string on_discard(VideoProcessorApp& app, int /*objc*/, Tcl_Obj* const* /*objv*/) {
    app.discard_interrupted();
    return "";
}

// While files are dragged over the drop area it shows that it will take
// them.
std::string on_drag_over(VideoProcessorApp& app, int objc, Tcl_Obj* const objv[]) {
    if (objc != 2) throw std::runtime_error("usage: vorlo_drag_over 1|0");
    app.show_drop_ready(std::string_view(Tcl_GetString(objv[1])) == "1");
    return "copy";
}

}  // namespace

WindowScale VideoProcessorApp::configure_main_window(TkRoot& root) {
    WindowScale::follow_desktop(root);
    const WindowScale scale = WindowScale::of_screen(root);
    root.call({"wm", "title", ".", window_title});
    root.call({"wm", "geometry", ".", scale(600) + "x" + scale(400)});
    return scale;
}

VideoProcessorApp::VideoProcessorApp(TkRoot& root_window, const EngineLocator& locate_engine,
                                     const EngineLocator& locate_guard_program)
    : root(root_window),
      label{&root_window, ".drop_area"},
      status_label{&root_window, ".status_line"},
      scale_(configure_main_window(root_window)),
      view_(std::make_shared<BatchesView>(root_window, status_label.path, label.path, scale_)),
      report_(root_window, view_),
      handed_over_(starts_of_one_opening,
                   [this](std::vector<std::string> files) { take_files(std::move(files)); }) {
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

    root.call({"label", label.path, "-text", drop_area_text, "-bg", "lightgray", "-font", "Arial 14", "-justify",
               "center"});
    root.call({"pack", label.path, "-side", "top", "-padx", scale_(20), "-pady", scale_(20), "-expand", "1",
               "-fill", "both"});

    Tcl_CreateObjCommand(root.interp(), drop_command, app_command_proc<on_drop>, this, nullptr);
    Tcl_CreateObjCommand(root.interp(), drop_failed_command, app_command_proc<on_drop_failed>, this, nullptr);
    Tcl_CreateObjCommand(root.interp(), choose_command, app_command_proc<on_choose>, this, nullptr);
    Tcl_CreateObjCommand(root.interp(), drag_over_command, app_command_proc<on_drag_over>, this, nullptr);
    Tcl_CreateObjCommand(root.interp(), BatchRow::cancel_command, app_command_proc<on_cancel>, this, nullptr);
    Tcl_CreateObjCommand(root.interp(), InterruptedRow::resume_command, app_command_proc<on_resume>, this, nullptr);
    Tcl_CreateObjCommand(root.interp(), InterruptedRow::discard_command, app_command_proc<on_discard>, this, nullptr);
    make_drop_target(root, label.path);
    root.call({"bind", label.path, "<<DropEnter>>", std::string(drag_over_command) + " 1"});
    root.call({"bind", label.path, "<<DropLeave>>", std::string(drag_over_command) + " 0"});
    // A click on the drop area or Ctrl+O picks files without a file manager.
    root.call({"bind", label.path, "<Button-1>", choose_command});
    root.call({"bind", ".", "<Control-o>", choose_command});

    root.call({"label", status_label.path, "-text", status_text, "-fg", status_color, "-bd", "1", "-relief",
               "sunken", "-anchor", "w"});
    root.call({"pack", status_label.path, "-side", "bottom", "-fill", "x"});
    // The rest of the window takes files too: a drop that misses the drop
    // area by a few pixels, onto a batch's row or the status line, counts.
    make_drop_target(root, ".");
    make_drop_target(root, status_label.path);
    view_->keep_contents_whole();

    if (ffmpeg_path) start_batches(locate_guard_program);
}

// Without its guard or a records folder the program converts nothing: a
// run that the window cannot see through to its end is never started.
void VideoProcessorApp::start_batches(const EngineLocator& locate_guard_program) {
    const auto records = platform::records_folder();
    if (!records) {
        report_background_error("no folder of this user's own for the records of running conversions");
        return;
    }
    try {
        batches_.emplace(Converter{*ffmpeg_path, locate_guard_program()}, report_, converters_for_this_machine(),
                         RunRecords(*records));
    } catch (const std::exception& e) {
        report_background_error(e.what());
        return;
    }
    batches_->settle_ended_runs();
}

VideoProcessorApp::~VideoProcessorApp() {
    for (const char* command : {drop_command, drop_failed_command, choose_command, drag_over_command,
                                BatchRow::cancel_command, InterruptedRow::resume_command,
                                InterruptedRow::discard_command}) {
        Tcl_DeleteCommand(root.interp(), command);
    }
}

// Nothing to do is nothing done: a drop of no files is refused.
std::string VideoProcessorApp::drop(const std::string& data) {
    show_drop_ready(false);
    if (std::optional<DroppedList> list = take_dropped_list(root.interp(), data)) {
        if (!has_items(*list)) return "refuse_drop";
        return take_files([list = std::move(*list)] { return dropped_items(list); });
    }
    std::vector<std::string> files = split_drop_data(data);
    if (files.empty()) return "refuse_drop";
    return take_files(std::move(files));
}

void VideoProcessorApp::drop_failed(const std::string& reason) {
    show_drop_ready(false);
    report_background_error(reason);
    show_error(reason);
}

void VideoProcessorApp::open_files(const std::vector<std::string>& files) { handed_over_.add(files); }

void VideoProcessorApp::choose_files() {
    const std::string chosen = root.call({"tk_getOpenFile", "-multiple", "1", "-parent", ".", "-title",
                                          "Choose videos", "-filetypes", chooser_types});
    std::vector<std::string> files;
    for (const std::string& shown : split_drop_data(chosen)) {  // none when the chooser was cancelled
        try {
            files.push_back(chosen_file(shown));
        } catch (const std::exception& e) {
            show_error(e.what());
        }
    }
    if (!files.empty()) take_files(std::move(files));
}

void VideoProcessorApp::cancel(BatchId batch) {
    if (batches_) batches_->cancel(batch);
}

void VideoProcessorApp::resume_interrupted() {
    view_->hide_interrupted();
    if (batches_) batches_->resume_interrupted();
}

void VideoProcessorApp::discard_interrupted() {
    view_->hide_interrupted();
    if (batches_) batches_->discard_interrupted();
}

void VideoProcessorApp::end_conversions() {
    if (batches_) batches_->cancel_all();
}

// Posted, so that a drag source has its answer before the box shows.
void VideoProcessorApp::show_error(const std::string& message) const {
    root.post([view = std::weak_ptr(view_), message] {
        if (const auto alive = view.lock()) alive->notice("error", "Error", message);
    });
}

void VideoProcessorApp::show_drop_ready(bool ready) const {
    label.configure({"-bg", ready ? drop_ready_colour : "lightgray"});
}

std::string VideoProcessorApp::take_files(std::vector<std::string> files) {
    return take_files([files = std::move(files)]() mutable { return std::move(files); });
}

std::string VideoProcessorApp::take_files(Batches::PathsReader read_files) {
    if (!batches_) {
        show_error("Video engine (FFmpeg) not found.");
        return "refuse_drop";
    }
    batches_->start(std::move(read_files));
    return "copy";
}

}  // namespace vorlo

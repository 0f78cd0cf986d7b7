#pragma once

#include "app/batch_report.h"
#include "app/batches_view.h"
#include "app/engine_locator.h"
#include "app/handed_over_files.h"
#include "app/tk_root.h"
#include "app/window_scale.h"
#include "batch/batches.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorlo {

// The one application object: the main window's drop area and status line,
// the converter found at start-up, and the batches of the drops, which
// convert in the background and report back to the window.
class VideoProcessorApp {
public:
    using EngineLocator = std::function<std::string()>;

    // Builds the window on `root` and decides once whether the converter is
    // available. Never fails because of the converter. `locate_guard_program`
    // finds the program's own guard that each conversion runs under.
    explicit VideoProcessorApp(TkRoot& root, const EngineLocator& locate_engine = locate_ffmpeg,
                               const EngineLocator& locate_guard_program = locate_guard);

    ~VideoProcessorApp();  // its Tcl commands go with it

    VideoProcessorApp(const VideoProcessorApp&) = delete;
    VideoProcessorApp& operator=(const VideoProcessorApp&) = delete;

    // UI thread: a drop of `data`: the token of a dropped list (X11), or
    // the dropped paths as a Tcl list (Windows). Hands them to the
    // batches, which take them apart, and returns at once the drop's action
    // for the drag source: "copy", or "refuse_drop" for a drop of no files
    // (the window stays as it was) and without a converter, whose error box
    // is shown after the drag source has its answer.
    std::string drop(const std::string& data);

    // UI thread: a drop whose files could not be read; `reason` says so in
    // one line, in an error box and on standard error.
    void drop_failed(const std::string& reason);

    // UI thread: files named on the command line or by a later start of
    // the program; a batch, as if dropped, once a moment has passed without
    // another start's files, which join it.
    void open_files(const std::vector<std::string>& files);

    // UI thread, as the window closes: the files handed over so far become
    // their batch at once.
    void take_handed_over_files() { handed_over_.take_now(); }

    // UI thread: the system's file chooser; the files chosen are a batch,
    // as if dropped.
    void choose_files();

    // UI thread: stops the batch's running conversion, removing the pieces
    // it wrote, and skips the rest of the batch.
    void cancel(BatchId batch);

    // UI thread: what an earlier start left interrupted goes on as a batch,
    // or is given up.
    void resume_interrupted();
    void discard_interrupted();

    // Any thread, for a program that is to end at once (a signal: a logout,
    // a shutdown): stops every conversion, keeping what it did and what its
    // drop had yet to do for the next start, and returns once they have
    // tidied up.
    void end_conversions();

    // UI thread: the drop area's look while files are dragged over it, or
    // its own look again.
    void show_drop_ready(bool ready) const;

    TkRoot& root;
    std::optional<std::string> ffmpeg_path;  // none when the engine is unavailable
    TkWidget label;                          // the drop area
    TkWidget status_label;

private:
    // Titles and sizes the window, and says how its sizes follow the
    // screen. It comes first of what the constructor builds: registering a
    // drop target maps the window, and it must show once, as it is meant to.
    static WindowScale configure_main_window(TkRoot& root);

    // The batches, with the records they share with other windows.
    void start_batches(const EngineLocator& locate_guard_program);
    std::string take_files(std::vector<std::string> files);
    std::string take_files(Batches::PathsReader read_files);
    void show_error(const std::string& message) const;

    const WindowScale scale_;  // first: see configure_main_window
    // Posted work reaches the view through weak pointers: none outlives it.
    std::shared_ptr<BatchesView> view_;
    BatchReport report_;
    HandedOverFiles handed_over_;  // the starts' files, gathered into batches
    // Last, so that its workers have ended before what they report to goes.
    std::optional<Batches> batches_;
};

}  // namespace vorlo

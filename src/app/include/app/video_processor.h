#pragma once

#include "app/engine_locator.h"
#include "app/notices.h"
#include "app/tk_root.h"
#include "conversion/conversion_job.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorlo {

// The one application object: the main window's drop area and status line,
// the converter found at start-up, and the batch worker that converts each
// drop's files one after another in the background.
class VideoProcessorApp {
public:
    using EngineLocator = std::function<std::string()>;

    // Builds the window on `root` and decides once whether the converter is
    // available. Never fails because of the converter.
    explicit VideoProcessorApp(TkRoot& root, const EngineLocator& locate_engine = locate_ffmpeg);

    VideoProcessorApp(const VideoProcessorApp&) = delete;
    VideoProcessorApp& operator=(const VideoProcessorApp&) = delete;

    // UI thread: a drop of `data`, the dropped paths as a Tcl list. Starts a
    // worker for the batch and returns at once.
    void drop(const std::string& data);

    // Worker thread: converts the batch in order, reporting on the status
    // line and in a row of its own named `row_path`.
    void start_processing(const std::vector<std::string>& files, const std::string& row_path);

    // Worker thread: converts one file, telling `on_progress` how far it
    // has come, and posts a notice of the outcome.
    void process_video(const std::string& file_path, const ProgressReader& on_progress = nullptr);

    TkRoot& root;
    std::optional<std::string> ffmpeg_path;  // none when the engine is unavailable
    TkWidget label;                          // the drop area
    TkWidget status_label;

private:
    void set_status(const std::string& text, const std::string& colour) const;
    void post_status(const std::string& text, const std::string& colour);
    void post_notice(const std::string& icon, const std::string& title, const std::string& message);

    Notices notices_;               // UI thread only
    unsigned batches_started_ = 0;  // UI thread only; names each batch's row
};

}  // namespace vorlo

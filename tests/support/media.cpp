/*
 * Makes small media files with ffmpeg from its synthetic sources and reads facts about media files
 * back with ffprobe. Every command goes through one helper that turns a failed exit into an
 * exception, so a test stops at the broken tool and not at a later, puzzling comparison. The
 * readers share a second helper that returns ffprobe's report as key=value lines, and each picks
 * its numbers out of that text.
 */
#include "support/media.h"

#include "system/child_process.h"
#include "support/temp_dir.h"

#include <sstream>
#include <stdexcept>

namespace vorlo::test {
namespace {

void run_checked(const std::vector<std::string>& argv) {
    const ExitStatus status = run_process(argv);
    if (!status.succeeded()) throw std::runtime_error(argv[0] + " failed: " + status.describe());
}

// ffprobe's report on `file` with `options`, as key=value lines.
std::string ffprobe(const std::string& file, std::vector<std::string> options) {
    TempDir scratch;
    const std::string report = scratch / "probe.txt";
    // The caller's options end up in the middle: program and log level go in front, output format,
    // report path and input file behind. ffprobe writes the report to a file because run_process
    // hands back just an exit status here.
    options.insert(options.begin(), {"/usr/bin/ffprobe", "-v", "error"});
    options.insert(options.end(), {"-of", "default=noprint_wrappers=1", "-o", report, file});
    run_checked(options);
    return read_file(report);
}

}  // namespace

void generate_video(const std::string& file, int seconds, const std::string& frame_rate) {
    const std::string length = std::to_string(seconds);
    // Picture and tone are given the same length, so neither outlasts the other by much; at the
    // default 2.5 frames a second, 10 seconds make about 25 frames.
    run_checked({"/usr/bin/ffmpeg",
                 "-v",
                 "error",
                 "-nostdin",
                 "-y",
                 "-f",
                 "lavfi",
                 "-i",
                 "color=c=navy:s=64x36:r=" + frame_rate + ":d=" + length,
                 "-f",
                 "lavfi",
                 "-i",
                 "sine=f=440:sample_rate=8000:d=" + length,
                 "-c:v",
                 "mpeg4",
                 "-c:a",
                 "pcm_s16le",
                 "-shortest",
                 "-f",
                 "matroska",
                 file});
}

void generate_slides(const std::string& file, int seconds, const std::string& frame_rate) {
    run_checked({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                 "color=c=navy:s=64x36:r=" + frame_rate + ":d=" + std::to_string(seconds), "-c:v", "mpeg4", "-f",
                 "mov", file});
}

// `-pix_fmt` stands after the input and so applies to the output: the test pattern is converted to
// that format before FFV1 stores it without loss. 5 frames a second for 2 seconds give 10 frames.
void generate_video_in_format(const std::string& file, const std::string& pixel_format) {
    run_checked({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                 "testsrc2=s=64x36:r=5:d=2", "-pix_fmt", pixel_format, "-c:v", "ffv1", "-f", "matroska", file});
}

MediaInfo probe(const std::string& file) {
    std::istringstream lines(
        ffprobe(file, {"-show_entries",
                       "format=duration:stream=codec_type,codec_name,profile,height,pix_fmt,duration"}));
    // The loop relies on ffprobe's own field order, not the order asked for: codec_name and
    // profile come before codec_type, so they are held until the type tells which stream they
    // belong to.
    MediaInfo info;
    std::string line, codec, profile, type;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name") codec = value;
        if (key == "codec_type") type = value;
        if (key == "profile") profile = value;
        if (key == "codec_type" && value == "video") {
            info.video_codec = codec;
            info.video_profile = profile;
        }
        if (key == "pix_fmt" && type == "video") info.pixel_format = value;
        if (key == "codec_type" && value == "audio") info.audio_codec = codec;
        if (key == "height" && value != "N/A") info.height = std::stoi(value);
        if (key == "duration") {
            // Each stream's duration closes its entry; the format's comes last.
            const double seconds = value == "N/A" ? 0 : std::stod(value);
            if (type == "video") info.video_duration = seconds;
            info.duration = seconds;
            // Without this, the format's duration would pass for the video's when the video stream
            // is listed last: for a stream of 9.8 and a file of 10, video_duration would end as
            // 10.
            type.clear();
        }
    }
    return info;
}

int frame_count(const std::string& file) {
    const std::string report =
        ffprobe(file, {"-select_streams", "v:0", "-count_packets", "-show_entries", "stream=nb_read_packets"});
    // From "nb_read_packets=25" this takes 25, stoi stopping at the line's end. With no video
    // stream the report is empty, npos + 1 wraps to 0, and stoi throws on the empty string.
    return std::stoi(report.substr(report.find('=') + 1));
}

std::vector<double> key_frame_times(const std::string& file) {
    // `-skip_frame nokey` has the decoder drop everything but key frames, so each line left is one
    // key frame's time, such as "pts_time=4.000000".
    std::istringstream lines(
        ffprobe(file, {"-select_streams", "v", "-skip_frame", "nokey", "-show_entries", "frame=pts_time"}));
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);) times.push_back(std::stod(line.substr(line.find('=') + 1)));
    return times;
}

}  // namespace vorlo::test

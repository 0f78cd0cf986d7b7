#include "support/media.h"

#include "conversion/child_process.h"
#include "support/temp_dir.h"

#include <sstream>
#include <stdexcept>

namespace vorlo::test {
namespace {

void run_checked(const std::vector<std::string>& argv) {
    const ExitStatus status = run_process(argv);
    if (!status.succeeded()) throw std::runtime_error(argv[0] + " failed: " + status.describe());
}

}  // namespace

void generate_video(const std::string& file, int seconds, const std::string& frame_rate) {
    const std::string length = std::to_string(seconds);
    run_checked({"/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y",
                 "-f", "lavfi", "-i", "color=c=navy:s=64x36:r=" + frame_rate + ":d=" + length,
                 "-f", "lavfi", "-i", "sine=f=440:sample_rate=8000:d=" + length,
                 "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-shortest", "-f", "matroska", file});
}

MediaInfo probe(const std::string& file) {
    TempDir scratch;
    const std::string report = scratch / "probe.txt";
    run_checked({"/usr/bin/ffprobe", "-v", "error", "-show_entries",
                 "format=duration:stream=codec_type,codec_name,height", "-of", "default=noprint_wrappers=1",
                 "-o", report, file});
    MediaInfo info;
    std::istringstream lines(read_file(report));
    std::string line, codec;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name") codec = value;
        if (key == "codec_type" && value == "video") info.video_codec = codec;
        if (key == "codec_type" && value == "audio") info.audio_codec = codec;
        if (key == "height" && value != "N/A") info.height = std::stoi(value);
        if (key == "duration" && value != "N/A") info.duration = std::stod(value);
    }
    return info;
}

}  // namespace vorlo::test

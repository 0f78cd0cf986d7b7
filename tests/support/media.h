#pragma once

#include <string>

namespace vorlo::test {

// Generates a small test video with a tone: a tiny frame, a few frames per
// second, so that even a quarter of an hour takes little time to convert.
void generate_video(const std::string& file, int seconds, const std::string& frame_rate = "2.5");

struct MediaInfo {
    double duration = 0;
    int height = 0;
    std::string video_codec;
    std::string audio_codec;
};

// What ffprobe says of a media file; throws when it cannot read it.
MediaInfo probe(const std::string& file);

}  // namespace vorlo::test

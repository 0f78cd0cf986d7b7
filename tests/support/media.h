#pragma once

#include <string>
#include <vector>

namespace vorlo::test {

// Generates a small test video with a tone: a tiny frame, a few frames per
// second, so that even a quarter of an hour takes little time to convert.
void generate_video(const std::string& file, int seconds, const std::string& frame_rate = "2.5");

// Picture without sound at a few frames a second, as slides and screen
// recordings are, in a container that keeps that rate: Matroska's clock of
// milliseconds would have the converter take 0.1 fps for 1 and repeat each
// frame ten times. Sound would take most of the converting time.
void generate_slides(const std::string& file, int seconds, const std::string& frame_rate);

// Two seconds of picture without sound, losslessly in `pixel_format`
// ("yuv444p", "yuv420p10le", …), as screen recorders and phones write them.
void generate_video_in_format(const std::string& file, const std::string& pixel_format);

struct MediaInfo {
    double duration = 0;        // of the whole file
    double video_duration = 0;  // of its video stream
    int height = 0;
    std::string video_codec;
    std::string video_profile;  // "High", "High 10", …
    std::string pixel_format;
    std::string audio_codec;
};

// What ffprobe says of a media file; throws when it cannot read it.
MediaInfo probe(const std::string& file);

// How many frames a file's video stream holds.
int frame_count(const std::string& file);

// When the key frames of a file's video stream begin, in seconds.
std::vector<double> key_frame_times(const std::string& file);

}  // namespace vorlo::test

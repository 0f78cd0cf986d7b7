#include "conversion/piece_length.h"

#include "conversion/longest_length.h"

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlo {
namespace {

// The header of an MP4 box: its type and where its content lies.
struct Box {
    std::string type;
    std::uint64_t content;  // offset of the content in the stream or buffer read
    std::uint64_t end;
};

std::uint64_t big_endian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

// The boxes one after another in [begin, end) of `bytes`; none past a box
// that claims more than there is.
std::vector<Box> boxes_in(std::string_view bytes, std::uint64_t begin, std::uint64_t end) {
    std::vector<Box> boxes;
    while (begin + 8 <= end) {
        const auto* header = reinterpret_cast<const unsigned char*>(bytes.data() + begin);
        std::uint64_t size = big_endian(header, 4);
        std::uint64_t content = begin + 8;
        if (size == 1 && begin + 16 <= end) {
            size = big_endian(header + 8, 8);
            content += 8;
        }
        if (size < content - begin || size > end - begin) break;
        boxes.push_back({std::string(bytes.substr(begin + 4, 4)), content, begin + size});
        begin += size;
    }
    return boxes;
}

std::optional<Box> find(const std::vector<Box>& boxes, std::string_view type) {
    for (const Box& box : boxes) {
        if (box.type == type) return box;
    }
    return std::nullopt;
}

// The top-level "moov" box, read whole; the media data before it is
// stepped over. Empty where the file has none, or where a box claims more
// than the file holds (a torn piece, or bytes that are no MP4): each step
// moves forward and stays within the file.
std::string movie_box(std::ifstream& file) {
    if (!file.seekg(0, std::ios::end)) return {};
    const std::streamoff file_size = file.tellg();
    if (file_size < 0) return {};
    const auto end = static_cast<std::uint64_t>(file_size);
    std::uint64_t at = 0;
    unsigned char header[16];
    while (end - at >= 8 && file.seekg(static_cast<std::streamoff>(at)) &&
           file.read(reinterpret_cast<char*>(header), 8)) {
        std::uint64_t size = big_endian(header, 4);
        std::uint64_t header_size = 8;
        if (size == 1 && end - at >= 16 && file.read(reinterpret_cast<char*>(header + 8), 8)) {
            size = big_endian(header + 8, 8);
            header_size = 16;
        }
        // 0 runs to the end of the file: the converter never writes one unclosed.
        if (size < header_size || size > end - at) return {};
        if (std::string_view(reinterpret_cast<char*>(header + 4), 4) == "moov") {
            if (size > (64u << 20)) return {};
            std::string box(size, '\0');
            if (!file.seekg(static_cast<std::streamoff>(at)) || !file.read(box.data(), static_cast<std::streamsize>(size)))
                return {};
            return box;
        }
        at += size;
    }
    return {};
}

// A track's media length in microseconds from its "mdhd" box, and whether
// it is video, from its "hdlr" box.
struct Track {
    std::int64_t length;
    bool video;
};

std::optional<Track> track_of(std::string_view movie, const Box& trak) {
    const std::optional<Box> media = find(boxes_in(movie, trak.content, trak.end), "mdia");
    if (!media) return std::nullopt;
    const std::vector<Box> parts = boxes_in(movie, media->content, media->end);
    const std::optional<Box> header = find(parts, "mdhd");
    const std::optional<Box> handler = find(parts, "hdlr");
    if (!header || !handler || handler->end - handler->content < 12) return std::nullopt;
    if (header->end - header->content < 20) return std::nullopt;
    const auto* h = reinterpret_cast<const unsigned char*>(movie.data() + header->content);
    const bool long_form = h[0] == 1;
    if (long_form && header->end - header->content < 32) return std::nullopt;
    const std::uint64_t timescale = big_endian(h + (long_form ? 20 : 12), 4);
    const std::uint64_t duration = big_endian(h + (long_form ? 24 : 16), long_form ? 8 : 4);
    if (timescale == 0 || duration / timescale > static_cast<std::uint64_t>(longest_length.count())) return std::nullopt;
    // In two steps, so that no product overflows.
    const std::uint64_t length = duration / timescale * 1'000'000 + duration % timescale * 1'000'000 / timescale;
    return Track{static_cast<std::int64_t>(length), movie.substr(handler->content + 8, 4) == "vide"};
}

}  // namespace

std::optional<std::chrono::microseconds> piece_length(const std::filesystem::path& piece) {
    std::ifstream file(piece, std::ios::binary);
    const std::string movie = movie_box(file);
    if (movie.empty()) return std::nullopt;
    std::optional<std::int64_t> video, longest;
    const std::vector<Box> top = boxes_in(movie, 0, movie.size());
    if (top.empty()) return std::nullopt;
    for (const Box& box : boxes_in(movie, top.front().content, top.front().end)) {
        if (box.type != "trak") continue;
        const std::optional<Track> track = track_of(movie, box);
        if (!track) continue;
        if (track->video && !video) video = track->length;
        if (!longest || track->length > *longest) longest = track->length;
    }
    if (const auto length = video ? video : longest) return std::chrono::microseconds(*length);
    return std::nullopt;
}

}  // namespace vorlo

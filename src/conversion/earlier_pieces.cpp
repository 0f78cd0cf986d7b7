#include "earlier_pieces.h"

#include "conversion/display_text.h"
#include "conversion/error_text.h"
#include "conversion/utf8_path.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t longest_file_name = 255;

// ".talk_part000.mp4.kept-<token>": hidden, never a piece's name, unique to
// the run. The stem gives way where the whole would be too long a name.
std::string kept_name(const std::string& piece, std::size_t stem_size, const std::string& token) {
    const std::string tail = piece.substr(stem_size) + ".kept-" + token;
    const std::size_t room = longest_file_name - 1 - tail.size();
    std::size_t cut = std::min(stem_size, room);
    while (cut > 0 && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80) --cut;  // between characters
    return "." + piece.substr(0, cut) + tail;
}

std::uint64_t big_endian(const unsigned char* bytes, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < size; ++i) value = value << 8 | bytes[i];
    return value;
}

// Whether an MP4 file was written to its end: its top-level boxes fill it
// exactly and its index ("moov") is among them. A converter stopped midway
// leaves the media box open and no index.
bool is_whole_mp4(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    const std::uint64_t size = fs::file_size(file, ec);
    if (!in || ec) return false;
    bool indexed = false;
    for (std::uint64_t at = 0; at < size;) {
        std::array<unsigned char, 16> header{};
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(header.data()), 8)) return false;
        std::uint64_t box = big_endian(header.data(), 4);
        if (box == 1) {
            if (!in.read(reinterpret_cast<char*>(header.data() + 8), 8)) return false;
            box = big_endian(header.data() + 8, 8);
        }
        if (box < 8 || box > size - at) return false;
        indexed |= std::equal(header.begin() + 4, header.begin() + 8, "moov");
        at += box;
    }
    return indexed;
}

void remove_pieces(const SourceFile& source) {
    for (const fs::path& piece : existing_pieces(source)) {
        std::error_code ec;
        fs::remove(piece, ec);  // a piece that cannot go is no reason to hide the cause
    }
}

// Puts a piece set aside back in its place, over whatever stands there now.
void put_back(const fs::path& folder, const SetAside& piece) {
    std::error_code ec;
    fs::rename(folder / path_from_utf8(piece.kept), folder / path_from_utf8(piece.piece), ec);
}

}  // namespace

EarlierPieces::EarlierPieces(const SourceFile& source, RunRecord& record)
    : source_(source), folder_(pieces_folder(source.parts)) {
    std::vector<SetAside> planned;
    for (const fs::path& piece : existing_pieces(source)) {
        const std::string name = utf8_of(piece.filename());
        planned.push_back({kept_name(name, source.parts.name.size(), record.token()), name});
    }
    if (planned.empty()) return;
    record.note_set_aside(planned);
    for (const SetAside& piece : planned) {
        std::error_code ec;
        fs::rename(folder_ / path_from_utf8(piece.piece), folder_ / path_from_utf8(piece.kept), ec);
        if (ec) {
            restore();
            throw std::runtime_error(one_line(source.shown_name + ": cannot set aside the earlier piece " +
                                                  piece.piece + ": " + error_text(ec),
                                              200));
        }
        set_aside_.push_back(piece);
    }
}

EarlierPieces::~EarlierPieces() {
    if (!settled_) restore();
}

void EarlierPieces::keep_new() {
    settled_ = true;
    for (const SetAside& piece : set_aside_) {
        std::error_code ec;
        if (fs::exists(folder_ / path_from_utf8(piece.piece), ec)) {
            fs::remove(folder_ / path_from_utf8(piece.kept), ec);
        } else {
            put_back(folder_, piece);
        }
    }
}

void EarlierPieces::restore() {
    settled_ = true;
    remove_pieces(source_);
    for (const SetAside& piece : set_aside_) put_back(folder_, piece);
}

void finish_ended_run(const RecordedRun& run) {
    const SourceFile source = parse_source_file(run.source_path);
    const fs::path folder = pieces_folder(source.parts);
    const std::vector<fs::path> written = run.converter_started ? existing_pieces(source) : std::vector<fs::path>{};
    const bool finished = !written.empty() && std::all_of(written.begin(), written.end(), is_whole_mp4);
    if (!finished && run.converter_started) remove_pieces(source);
    for (const SetAside& piece : run.set_aside) {
        std::error_code ec;
        if (!fs::exists(folder / path_from_utf8(piece.kept), ec)) continue;  // settled before the end
        if (finished && fs::exists(folder / path_from_utf8(piece.piece), ec)) {
            fs::remove(folder / path_from_utf8(piece.kept), ec);
        } else {
            put_back(folder, piece);
        }
    }
}

}  // namespace vorlo

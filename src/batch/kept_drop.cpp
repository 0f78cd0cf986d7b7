#include "kept_drop.h"

#include "conversion/run_record.h"
#include "system/standard_error.h"
#include "system/utf8_path.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// A header line, then fields ended by NUL, the one byte no path holds; a
// field cut short by a crash is left out.
constexpr std::string_view header = "vorlo-video-cutter drop 1\n";
constexpr std::string_view drop_extension = ".drop";
// A hundred thousand files of long names; reading one costs many times its size.
constexpr std::uintmax_t largest_drop = 16u << 20;

std::string field(std::string_view text) { return std::string(text) + '\0'; }

std::optional<std::size_t> index_of(std::string_view text) {
    std::size_t index = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), index);
    return ec == std::errc() && end == text.data() + text.size() ? std::optional(index) : std::nullopt;
}

std::optional<InterruptedDrop> parse_drop(std::string_view content) {
    if (!content.starts_with(header)) return std::nullopt;
    content.remove_prefix(header.size());
    std::vector<std::string_view> fields;
    for (std::size_t end; (end = content.find('\0')) != std::string_view::npos; content.remove_prefix(end + 1))
        fields.push_back(content.substr(0, end));
    InterruptedDrop drop;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i] == "file" && i + 1 < fields.size()) {
            drop.paths.emplace_back(fields[++i]);
        } else if (fields[i] == "started" && i + 2 < fields.size()) {
            if (const auto index = index_of(fields[i + 1]); index && *index < drop.paths.size())
                drop.started[*index] = std::string(fields[i + 2]);
            i += 2;
        } else if (fields[i] == "ended" && i + 1 < fields.size()) {
            drop.ended.resize(drop.paths.size());
            if (const auto index = index_of(fields[++i]); index && *index < drop.paths.size()) drop.ended[*index] = true;
        }
    }
    drop.ended.resize(drop.paths.size());
    return drop;
}

}  // namespace

KeptDrop::KeptDrop(LockedFile file) : file_(std::make_unique<LockedFile>(std::move(file))) {}
KeptDrop::KeptDrop(KeptDrop&&) noexcept = default;
KeptDrop& KeptDrop::operator=(KeptDrop&&) noexcept = default;
KeptDrop::~KeptDrop() = default;

// Named once it is whole and held, so that no start takes it for an
// interrupted drop.
KeptDrop KeptDrop::write(const fs::path& folder, const std::vector<std::string>& paths) {
    std::string content(header);
    for (const std::string& path : paths) content += field("file") + field(path);
    return KeptDrop(LockedFile::create_whole(folder, drop_extension, content, true));
}

void KeptDrop::started(std::size_t index, const std::string& token) {
    file_->append(field("started") + field(std::to_string(index)) + field(token), true);
}

// Not waited for: an end lost to a power cut costs only a file that is
// offered again, and a drop of thousands that fail at once stays quick.
void KeptDrop::ended(std::size_t index) { file_->append(field("ended") + field(std::to_string(index)), false); }

void KeptDrop::remove() {
    file_->remove();
    file_.reset();
}

void remove_interrupted_drop(const fs::path& file) {
    if (std::optional<LockedFile> drop = LockedFile::try_take(file)) drop->remove();
}

std::vector<InterruptedDrop> interrupted_drops(const fs::path& folder) {
    std::vector<std::pair<fs::file_time_type, InterruptedDrop>> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != drop_extension || RunRecords::is_held(entry.path())) continue;
        const std::optional<std::string> content = LockedFile::read_held(entry.path(), largest_drop);
        std::optional<InterruptedDrop> drop = content ? parse_drop(*content) : std::nullopt;
        if (!drop) {
            write_line_to_standard_error("vorlo-video-cutter: " + utf8_of(entry.path()) +
                                         " is left alone: it is not a kept drop of 16 MiB or less");
            continue;
        }
        drop->file = entry.path();
        std::error_code time_ec;
        found.emplace_back(fs::last_write_time(entry.path(), time_ec), std::move(*drop));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<InterruptedDrop> drops;
    for (auto& [time, drop] : found) drops.push_back(std::move(drop));
    return drops;
}

}  // namespace vorlo

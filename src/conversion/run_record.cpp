#include "conversion/run_record.h"

#include "earlier_pieces.h"
#include "locked_file.h"

#include <cstdio>
#include <random>
#include <string_view>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// A record: a header line, then fields ended by NUL, the one byte no path
// holds. A field cut short by a crash is left out.
constexpr std::string_view header = "vorlo-video-cutter run 1\n";
constexpr std::string_view record_extension = ".run";

std::string field(std::string_view text) { return std::string(text) + '\0'; }

std::string new_token() {
    std::random_device random;
    const auto value = (static_cast<std::uint64_t>(random()) << 32) | random();
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
    return digits;
}

std::optional<RecordedRun> parse_record(std::string_view content) {
    if (!content.starts_with(header)) return std::nullopt;
    content.remove_prefix(header.size());
    std::vector<std::string_view> fields;
    for (std::size_t end; (end = content.find('\0')) != std::string_view::npos; content.remove_prefix(end + 1)) {
        fields.push_back(content.substr(0, end));
    }
    if (fields.size() < 2 || fields[0] != "source") return std::nullopt;
    RecordedRun run{std::string(fields[1]), {}, false};
    for (std::size_t i = 2; i < fields.size(); ++i) {
        if (fields[i] == "started") {
            run.converter_started = true;
        } else if (fields[i] == "set-aside" && i + 2 < fields.size()) {
            run.set_aside.push_back({std::string(fields[i + 1]), std::string(fields[i + 2])});
            i += 2;
        }
    }
    return run;
}

}  // namespace

RunRecord::RunRecord() : token_(new_token()) {}
RunRecord::RunRecord(RunRecord&&) noexcept = default;
RunRecord& RunRecord::operator=(RunRecord&& other) noexcept {
    if (file_) file_->remove();  // the run it recorded is over
    token_ = std::move(other.token_);
    file_ = std::move(other.file_);
    return *this;
}

// Made under a name that nobody looks at, and renamed once it is held and
// says whose it is, so that no window takes it for a run that has ended.
RunRecord::RunRecord(const fs::path& folder, const std::string& source_path) : token_(new_token()) {
    LockedFile file = LockedFile::create(folder / ("." + token_ + ".new"));
    try {
        file.append(std::string(header) + field("source") + field(source_path), false);
        file.rename_to(folder / (token_ + std::string(record_extension)));
    } catch (...) {
        file.remove();
        throw;
    }
    file_ = std::make_unique<LockedFile>(std::move(file));
}

RunRecord::~RunRecord() {
    if (file_) file_->remove();  // before it is let go: a record let go is a run that ended unfinished
}

void RunRecord::note_set_aside(const std::vector<SetAside>& pieces) {
    if (!file_) return;
    std::string entries;
    for (const SetAside& piece : pieces) entries += field("set-aside") + field(piece.kept) + field(piece.piece);
    file_->append(entries, true);  // on the disk before the first piece moves
}

void RunRecord::note_converter_started() {
    if (file_) file_->append(field("started"), false);
}

std::optional<std::intptr_t> RunRecord::handle_for_converter() const {
    if (!file_) return std::nullopt;
    return file_->native_handle();
}

RunRecords::RunRecords(std::optional<fs::path> folder) : folder_(std::move(folder)) {}

RunRecords::Look RunRecords::look() const {
    Look look;
    look.folder_ = folder_;
    if (!folder_) return look;
    look.lock_ = std::make_shared<LockedFile>(LockedFile::wait_for(*folder_ / "lock"));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(*folder_, ec)) {
        if (entry.path().extension() != record_extension) continue;
        if (std::optional<LockedFile> ended = LockedFile::try_take(entry.path())) {
            if (auto run = parse_record(ended->read_all())) finish_ended_run(*run);
            ended->remove();
        } else if (auto run = parse_record(LockedFile::read_held(entry.path()))) {
            look.running_.push_back(std::move(*run));  // a record removed meanwhile reads as nothing
        }
    }
    return look;
}

RunRecord RunRecords::Look::record(const std::string& source_path) const {
    if (!folder_) return RunRecord();
    return RunRecord(*folder_, source_path);
}

}  // namespace vorlo

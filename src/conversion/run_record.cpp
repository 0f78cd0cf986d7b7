#include "conversion/run_record.h"

#include "conversion/settlement.h"
#include "conversion/source_path.h"
#include "system/file_access.h"
#include "system/utf8_path.h"
#include "system/locked_file.h"
#include "work_folder.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace vorlo {
namespace {

namespace fs = std::filesystem;

// A record: a header line, then fields ended by NUL, the one byte no path
// holds. A field cut short by a crash is left out.
constexpr std::string_view header = "vorlo-video-cutter run 2\n";
constexpr std::string_view header_0_2 = "vorlo-video-cutter run 1\n";
constexpr std::string_view record_extension = ".run";

std::string field(std::string_view text) { return std::string(text) + '\0'; }

// A number written by a guard, whole; none for anything that is not one.
template <typename Number>
std::optional<Number> number_of(std::string_view text) {
    Number number{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    return ec == std::errc() && end == text.data() + text.size() ? std::optional(number) : std::nullopt;
}

// A count written by a guard; 0 for anything that is not one.
std::size_t count_of(std::string_view text) { return number_of<std::size_t>(text).value_or(0); }

// "closed NUMBER SIZE MICROSECONDS": taken only as the next piece in order.
void read_closed_piece(const std::vector<std::string_view>& fields, std::size_t& i, RecordedRun& run) {
    if (i + 3 >= fields.size()) return;
    const auto number = number_of<std::size_t>(fields[i + 1]);
    const auto size = number_of<std::uintmax_t>(fields[i + 2]);
    const auto length = number_of<std::int64_t>(fields[i + 3]);
    i += 3;
    if (number == run.closed.size() && size && length && *length > 0)
        run.closed.push_back({*size, std::chrono::microseconds(*length)});
}

// "resumed NEXT": the run goes on from that piece; what was noted of it and
// after it is no more.
void read_resumed(const std::vector<std::string_view>& fields, std::size_t& i, RecordedRun& run) {
    if (i + 1 >= fields.size()) return;
    const auto next = number_of<std::size_t>(fields[++i]);
    if (next && *next < run.closed.size()) run.closed.resize(*next);
    if (next) run.placed_early = std::min(run.placed_early, *next);
    run.interrupted = false;
}

void read_source_state(const std::vector<std::string_view>& fields, std::size_t& i, RecordedRun& run) {
    if (i + 2 >= fields.size()) return;
    const auto size = number_of<std::uintmax_t>(fields[i + 1]);
    const auto modified = number_of<std::int64_t>(fields[i + 2]);
    i += 2;
    if (size && modified) run.source_state = SourceState{*size, *modified};
}

std::vector<std::string_view> fields_of(std::string_view content) {
    std::vector<std::string_view> fields;
    for (std::size_t end; (end = content.find('\0')) != std::string_view::npos; content.remove_prefix(end + 1)) {
        fields.push_back(content.substr(0, end));
    }
    return fields;
}

void say_refused(const fs::path& record, const std::string& why) {
    std::fprintf(stderr, "vorlo-video-cutter: the record %s is refused: %s\n", utf8_of(record).c_str(),
                 why.c_str());
}

// Version 0.2.0 moved a source's earlier pieces aside beside it, each
// noted before it moved, as "." + the piece's name + ".kept-" + 16 hex
// digits, the stem shortened where the name would be too long.
bool is_kept_name_of(std::string_view kept, std::string_view piece, std::string_view stem) {
    constexpr std::string_view mark = ".kept-";
    constexpr std::size_t token_digits = 16;
    if (kept.find_first_of("/\\") != std::string_view::npos || !kept.starts_with('.') ||
        kept.size() < 1 + mark.size() + token_digits) {
        return false;
    }
    const std::string_view token = kept.substr(kept.size() - token_digits);
    const std::string_view named = kept.substr(1, kept.size() - 1 - mark.size() - token_digits);
    const std::string_view tail = piece.substr(stem.size());  // "_part000.mp4"
    return kept.substr(1 + named.size(), mark.size()) == mark &&
           std::all_of(token.begin(), token.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }) &&
           named.ends_with(tail) && stem.starts_with(named.substr(0, named.size() - tail.size()));
}

std::optional<RecordedRun> parse_record_of_0_2(std::string_view content) {
    const std::vector<std::string_view> fields = fields_of(content.substr(header_0_2.size()));
    if (fields.size() < 2 || fields[0] != "source" || !is_absolute_path(fields[1]))
        return std::nullopt;
    RecordedRun run;
    run.source_path = std::string(fields[1]);
    const SourcePath source = split_source_path(run.source_path);
    for (std::size_t i = 2; i < fields.size(); ++i) {
        if (fields[i] != "set-aside" || i + 2 >= fields.size()) continue;
        const std::string_view kept = fields[i + 1], piece = fields[i + 2];
        i += 2;
        if (!is_piece_name(source, piece) || !is_kept_name_of(kept, piece, source.name)) return std::nullopt;
        run.set_aside.push_back({std::string(kept), std::string(piece)});
    }
    return run;
}

// A record's content, checked: none when it is not a record, is cut short
// before its work folder, or names a source that is not an absolute path or
// a work folder that is not of this program's shape.
std::optional<RecordedRun> parse_record(std::string_view content) {
    if (content.starts_with(header_0_2)) return parse_record_of_0_2(content);
    if (!content.starts_with(header)) return std::nullopt;
    const std::vector<std::string_view> fields = fields_of(content.substr(header.size()));
    if (fields.size() < 2 || fields[0] != "source") return std::nullopt;
    RecordedRun run;
    run.source_path = std::string(fields[1]);
    if (!is_absolute_path(run.source_path)) return std::nullopt;
    if (fields.size() < 4) return run;  // ended before its work folder was made: nothing to settle
    if (fields[2] != "work" || !is_work_folder_name(fields[3])) return std::nullopt;
    run.work_folder = std::string(fields[3]);
    const SourcePath source = split_source_path(run.source_path);
    for (std::size_t i = 4; i < fields.size(); ++i) {
        if (fields[i] == "closed") read_closed_piece(fields, i, run);
        if (fields[i] == "source-state") read_source_state(fields, i, run);
        if (fields[i] == "resumed") read_resumed(fields, i, run);
        if (fields[i] == "interrupted") run.interrupted = true;
        if (fields[i] == "early") run.early = true;
        if (fields[i] == "placing-early" && i + 1 < fields.size()) {
            if (number_of<std::size_t>(fields[++i]) == run.placed_early && run.placed_early < run.closed.size())
                ++run.placed_early;
        }
        if (fields[i] == "given-up") run.given_up = true;
        if (fields[i] == "source-length" && i + 1 < fields.size()) {
            if (const auto length = number_of<std::int64_t>(fields[++i]); length && *length > 0)
                run.source_length = std::chrono::microseconds(*length);
        }
        if (fields[i] == "finished") run.finished = true;
        if (fields[i] == "settled") run.settled = true;
        if (fields[i] == "abandoned" && i + 1 < fields.size()) run.abandoned = std::string(fields[++i]);
        if (fields[i] == "placed" && i + 1 < fields.size()) run.placed = count_of(fields[++i]);
        if (fields[i] == "placing" && i + 1 < fields.size()) {
            const std::size_t count = count_of(fields[++i]);
            if (count > fields.size() - i - 1) return std::nullopt;  // a note is written whole or not at all
            std::vector<std::string> pieces;
            for (std::size_t n = 0; n < count; ++n) {
                const std::string_view piece = fields[++i];
                if (!is_piece_name(source, piece)) return std::nullopt;
                pieces.emplace_back(piece);
            }
            run.placing = std::move(pieces);
        }
    }
    return run;
}

}  // namespace

RunRecord::RunRecord(RunRecord&&) noexcept = default;
RunRecord& RunRecord::operator=(RunRecord&& other) noexcept {
    if (file_) file_->remove();  // the run it recorded is over
    token_ = std::move(other.token_);
    file_ = std::move(other.file_);
    return *this;
}

// Named once it says whose it is, so that no window takes it for a run
// that has ended.
RunRecord::RunRecord(const fs::path& folder, const std::string& source_path)
    : file_(std::make_unique<LockedFile>(LockedFile::create_whole(
          folder, record_extension, std::string(header) + field("source") + field(source_path), false))) {
    token_ = file_->path().stem().string();
}

RunRecord::~RunRecord() {
    if (file_) file_->remove();  // before it is let go: a record let go is a run that ended unsettled
}

RunRecord::RunRecord(std::string token, LockedFile file)
    : token_(std::move(token)), file_(std::make_unique<LockedFile>(std::move(file))) {}

void RunRecord::note_work_folder(const std::string& name, const std::optional<SourceState>& source, bool early) {
    file_->append(field("work") + field(name), !source && !early);  // on the disk before the folder is made
    if (early) notes().early();
    if (source) notes().source_state(*source);
}

RecordedRun RunRecord::read() const {
    std::optional<RecordedRun> run = parse_record(file_->read_all());
    return run ? *run : RecordedRun{};
}

void RunRecord::leave_for_later() { file_.reset(); }

std::intptr_t RunRecord::handle_for_guard() const { return file_->native_handle(); }

GuardedRecord::GuardedRecord(std::intptr_t handle)
    : file_(std::make_unique<LockedFile>(LockedFile::adopt(handle))) {}
GuardedRecord::GuardedRecord(GuardedRecord&&) noexcept = default;
GuardedRecord::~GuardedRecord() = default;

std::optional<RecordedRun> GuardedRecord::read() const { return parse_record(file_->read_all()); }

std::optional<SourceState> source_state_of(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    const fs::file_time_type modified = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return SourceState{size, static_cast<std::int64_t>(modified.time_since_epoch().count())};
}

bool source_changed(const std::optional<SourceState>& noted, const std::optional<SourceState>& now) {
    return !noted || !now || *noted != *now;
}

RunState state_of(const RecordedRun& run) {
    if (run.settled) return RunState::settled;
    if (!run.finished) return run.interrupted && !run.given_up ? RunState::interrupted : RunState::converting;
    if (run.abandoned) return RunState::abandoned;
    if (run.placed) return RunState::placed;
    if (run.placing) return RunState::placing;
    return RunState::finished;
}

void RunNotes::closed(std::size_t number, const RecordedRun::ClosedPiece& piece) {
    file_.append(field("closed") + field(std::to_string(number)) + field(std::to_string(piece.size)) +
                     field(std::to_string(piece.length.count())),
                 true);
}
void RunNotes::source_length(std::chrono::microseconds length) {
    file_.append(field("source-length") + field(std::to_string(length.count())), true);
}
void RunNotes::source_state(const SourceState& source) {
    file_.append(field("source-state") + field(std::to_string(source.size)) + field(std::to_string(source.modified)),
                 true);
}
void RunNotes::early() { file_.append(field("early"), true); }
void RunNotes::placing_early(std::size_t number) {
    file_.append(field("placing-early") + field(std::to_string(number)), true);
}
void RunNotes::interrupted() { file_.append(field("interrupted"), true); }
void RunNotes::resumed(std::size_t next) { file_.append(field("resumed") + field(std::to_string(next)), true); }
void RunNotes::given_up() { file_.append(field("given-up"), true); }
void RunNotes::finished() { file_.append(field("finished"), true); }
void RunNotes::placing(const std::vector<std::string>& pieces) {
    std::string note = field("placing") + field(std::to_string(pieces.size()));
    for (const std::string& piece : pieces) note += field(piece);
    file_.append(note, true);
}
void RunNotes::placed(std::size_t pieces) { file_.append(field("placed") + field(std::to_string(pieces)), true); }
void RunNotes::abandoned(const std::string& reason) { file_.append(field("abandoned") + field(reason), true); }
void RunNotes::settled() { file_.append(field("settled"), true); }

RunRecords::RunRecords(fs::path folder) : folder_(std::move(folder)) {}

RunRecords::Look RunRecords::look() const {
    Look look;
    look.folder_ = folder_;
    look.lock_ = std::make_shared<LockedFile>(LockedFile::wait_for(folder_ / "lock"));
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        if (entry.path().extension() != record_extension) continue;
        // A record removed meanwhile reads as nothing.
        if (auto run = parse_record(LockedFile::read_held(entry.path())); run && !run->settled) {
            run->record = entry.path();
            look.runs_.push_back(std::move(*run));
        }
    }
    return look;
}

RunRecord RunRecords::Look::record(const std::string& source_path) const {
    return RunRecord(folder_, source_path);
}

RunRecord RunRecords::Look::resume(const fs::path& record) const {
    std::optional<LockedFile> file = LockedFile::try_take(record);
    if (!file) throw std::runtime_error("its interrupted conversion is being gone on with elsewhere");
    return RunRecord(utf8_of(record.stem()), std::move(*file));
}

void RunRecords::settle_ended_runs(const std::function<void(const std::string&)>& tell) const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        if (entry.path().extension() != record_extension) continue;
        try {
            settle_if_ended(entry.path(), tell);
        } catch (const std::exception& e) {
            // Its folder cannot be reached now (a drive not plugged in): a later look settles it.
            std::fprintf(stderr, "vorlo-video-cutter: %s\n", e.what());
        }
    }
}

RunRecords::Ended RunRecords::settle_if_ended(const fs::path& record,
                                              const std::function<void(const std::string&)>& tell,
                                              Unfinished unfinished) const {
    std::optional<LockedFile> ended = LockedFile::try_take(record);
    if (!ended) return Ended::held;  // by its window or its guard, or gone
    std::optional<RecordedRun> run = parse_record(ended->read_all());
    if (!run) {
        say_refused(record, "it is not a record of this program's, or names what is not its own");
        ended->rename_to(fs::path(record).concat(".refused"));
        return Ended::settled;
    }
    RunNotes notes(*ended);
    // Nobody gave up a run whose guard was killed with it, or that a power
    // cut stopped: its closed pieces are kept to go on from.
    const RunState state = state_of(*run);
    if (unfinished == Unfinished::give_up && (state == RunState::converting || state == RunState::interrupted)) {
        notes.given_up();
        run->given_up = true;
    } else if (state == RunState::converting && !run->work_folder.empty()) {
        notes.interrupted();
        run->interrupted = true;
    }
    const Settlement settled = settle_run(*run, notes);
    if (const auto told = settlement_text(*run, settled)) tell(*told);
    // One that could not be settled whole waits, as it is, for a later start.
    if (!settled.settled) return Ended::left;
    ended->remove();
    return Ended::settled;
}

std::vector<RecordedRun> RunRecords::interrupted_runs() const {
    std::vector<RecordedRun> runs;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        if (entry.path().extension() != record_extension || is_held(entry.path())) continue;
        if (auto run = parse_record(LockedFile::read_held(entry.path())); run && state_of(*run) == RunState::interrupted) {
            run->record = entry.path();
            runs.push_back(std::move(*run));
        }
    }
    return runs;
}

bool RunRecords::is_held(const fs::path& record) { return !LockedFile::try_take(record).has_value(); }

}  // namespace vorlo

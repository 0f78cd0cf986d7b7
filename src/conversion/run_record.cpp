#include "conversion/run_record.h"

#include "conversion/longest_length.h"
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

// The fields of a record one after another, each whole: a field cut short
// by a crash, with no NUL after it, is not one.
class FieldReader {
public:
    FieldReader(std::string_view content, std::size_t at) : content_(content), at_(at) {}

    std::optional<std::string_view> field() {
        const std::size_t end = content_.find('\0', at_);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view text = content_.substr(at_, end - at_);
        at_ = end + 1;
        return text;
    }
    template <typename Number>
    std::optional<Number> number() {
        const auto text = field();
        return text ? number_of<Number>(*text) : std::nullopt;
    }
    std::size_t at() const { return at_; }

private:
    std::string_view content_;
    std::size_t at_;
};

bool apply_closed(RecordedRun& run, FieldReader& in) {
    const auto number = in.number<std::size_t>();
    const auto size = in.number<std::uintmax_t>();
    const auto length = in.number<std::int64_t>();
    // Together no longer than any recording, so that no sum of them leaves
    // a count of microseconds.
    if (!number || !size || !length || *number != run.closed.size() || *length <= 0 ||
        std::chrono::microseconds(*length) > longest_length - closed_length(run, run.closed.size())) {
        return false;
    }
    run.closed.push_back({*size, std::chrono::microseconds(*length)});
    return true;
}

// The run goes on from piece NEXT: what was noted of it and after it is no more.
bool apply_resumed(RecordedRun& run, FieldReader& in) {
    const auto next = in.number<std::size_t>();
    if (!next || *next > run.closed.size()) return false;
    run.closed.resize(*next);
    run.placed_early = std::min(run.placed_early, *next);
    run.interrupted = false;
    return true;
}

// "source-state SIZE MODIFIED", as version 0.3.0 noted it, or
// "source-file SIZE MODIFIED CHANGED VOLUME INDEX".
bool apply_source_state(RecordedRun& run, std::string_view kind, FieldReader& in) {
    const auto size = in.number<std::uintmax_t>();
    const auto modified = in.number<std::int64_t>();
    if (!size || !modified) return false;
    SourceState state{*size, *modified, std::nullopt, std::nullopt};
    if (kind == "source-file") {
        state.changed = in.number<std::int64_t>();
        const auto volume = in.number<std::uint64_t>();
        const auto index = in.number<std::uint64_t>();
        if (!state.changed || !volume || !index) return false;
        state.identity = FileIdentity{*volume, *index};
    }
    run.source_state = state;
    return true;
}

bool apply_placing(RecordedRun& run, FieldReader& in, const SourcePath& source) {
    const auto count = in.number<std::size_t>();
    if (!count || !run.finished) return false;
    std::vector<std::string> pieces;
    for (std::size_t n = 0; n < *count; ++n) {
        const auto piece = in.field();
        if (!piece || !is_piece_name(source, *piece)) return false;
        pieces.emplace_back(*piece);
    }
    run.placing = std::move(pieces);
    return true;
}

bool apply_number_note(RecordedRun& run, std::string_view kind, FieldReader& in) {
    if (kind == "placing-early") {
        if (in.number<std::size_t>() != run.placed_early || run.placed_early >= run.closed.size()) return false;
        ++run.placed_early;
    } else if (kind == "source-length") {
        const auto length = in.number<std::int64_t>();
        if (!length || *length <= 0 || std::chrono::microseconds(*length) > longest_length) return false;
        run.source_length = std::chrono::microseconds(*length);
    } else if (kind == "placed") {
        const auto count = in.number<std::size_t>();
        if (!count || !run.placing || *count != run.placing->size()) return false;
        run.placed = count;
    } else {
        return false;
    }
    return true;
}

// The notes that are a word alone, by the flag they set.
bool* flag_of(RecordedRun& run, std::string_view kind) {
    if (kind == "interrupted") return &run.interrupted;
    if (kind == "early") return &run.early;
    if (kind == "given-up") return &run.given_up;
    if (kind == "finished") return &run.finished;
    if (kind == "settled") return &run.settled;
    return nullptr;
}

// The one move from state to state: a note applied to the run as it
// stands. False for a note that is cut short, garbled, or not allowed
// where the run stands, which then leaves the run as it was; nothing after
// it is trusted.
bool apply_note(RecordedRun& run, std::string_view kind, FieldReader& in, const SourcePath& source) {
    if (run.settled) return false;  // nothing follows the end
    if (kind == "closed") return !run.finished && apply_closed(run, in);
    if (kind == "resumed") return apply_resumed(run, in);
    if (kind == "placing") return apply_placing(run, in, source);
    if (kind == "source-state" || kind == "source-file") return apply_source_state(run, kind, in);
    if (kind == "abandoned") {
        const auto reason = in.field();
        if (reason) run.abandoned = std::string(*reason);
        return reason.has_value();
    }
    if (bool* flag = flag_of(run, kind)) {
        // A finished run is never interrupted. A Cancel noted just after
        // the converter finished is noted all the same, and has no say.
        if (run.finished && flag == &run.interrupted) return false;
        *flag = true;
        return true;
    }
    return apply_number_note(run, kind, in);
}

// A record replayed: the run as far as its notes can be trusted, and how
// many bytes of the record they take.
struct Replayed {
    RecordedRun run;
    std::size_t trusted;
};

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

// A record's content, checked: none when it is not a record, or names a
// source that is not an absolute path or a work folder that is not of this
// program's shape. Its notes are replayed up to the first that cannot be
// trusted: one torn by a crash costs that note and what follows it, never
// what came before.
std::optional<Replayed> parse_record(std::string_view content) {
    if (content.starts_with(header_0_2)) {
        auto run = parse_record_of_0_2(content);
        return run ? std::optional(Replayed{std::move(*run), content.size()}) : std::nullopt;
    }
    if (!content.starts_with(header)) return std::nullopt;
    FieldReader in(content, header.size());
    const auto source_kind = in.field();
    const auto source_path = in.field();
    if (source_kind != "source" || !source_path || !is_absolute_path(*source_path)) return std::nullopt;
    Replayed replayed{RecordedRun{}, in.at()};
    RecordedRun& run = replayed.run;
    run.source_path = std::string(*source_path);
    const auto work_kind = in.field();
    const auto work = in.field();
    if (!work_kind || !work) return replayed;  // ended before its work folder was made: nothing to settle
    if (work_kind != "work" || !is_work_folder_name(*work)) return std::nullopt;
    run.work_folder = std::string(*work);
    replayed.trusted = in.at();
    const SourcePath source = split_source_path(run.source_path);
    while (const auto kind = in.field()) {
        if (!apply_note(run, *kind, in, source)) break;
        replayed.trusted = in.at();
    }
    return replayed;
}

std::optional<RecordedRun> run_of(std::string_view content) {
    auto replayed = parse_record(content);
    return replayed ? std::optional(std::move(replayed->run)) : std::nullopt;
}

// What a record that another may hold says, if it is one: far more than a
// run of years of pieces notes.
std::optional<RecordedRun> held_run(const fs::path& record) {
    constexpr std::uintmax_t largest_record = 1 << 20;
    const std::optional<std::string> content = LockedFile::read_held(record, largest_record);
    return content ? run_of(*content) : std::nullopt;
}

// What a record that is taken over says. The tail that cannot be trusted
// is cut off first, so that the notes appended from now on are read.
std::optional<RecordedRun> taken_over(LockedFile& file) {
    const std::string content = file.read_all();
    auto replayed = parse_record(content);
    if (!replayed) return std::nullopt;
    if (replayed->trusted < content.size()) file.cut_to(replayed->trusted);
    return std::move(replayed->run);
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
          folder, record_extension, std::string(header) + field("source") + field(source_path), true))) {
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
    std::optional<RecordedRun> run = run_of(file_->read_all());
    return run ? *run : RecordedRun{};
}

void RunRecord::leave_for_later() { file_.reset(); }

std::intptr_t RunRecord::handle_for_guard() const { return file_->native_handle(); }

GuardedRecord::GuardedRecord(std::intptr_t handle)
    : file_(std::make_unique<LockedFile>(LockedFile::adopt(handle))) {}
GuardedRecord::GuardedRecord(GuardedRecord&&) noexcept = default;
GuardedRecord::~GuardedRecord() = default;

std::optional<RecordedRun> GuardedRecord::read() const { return run_of(file_->read_all()); }

std::optional<SourceState> source_state_of(const fs::path& file) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    const fs::file_time_type modified = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    return SourceState{size, static_cast<std::int64_t>(modified.time_since_epoch().count()), change_time_of(file),
                       file_identity(file)};
}

std::chrono::microseconds closed_length(const RecordedRun& run, std::size_t pieces) {
    std::chrono::microseconds total{0};
    for (std::size_t n = 0; n < pieces && n < run.closed.size(); ++n) total += run.closed[n].length;
    return total;
}

bool source_changed(const std::optional<SourceState>& noted, const std::optional<SourceState>& now) {
    if (!noted || !now || noted->size != now->size || noted->modified != now->modified) return true;
    if (noted->changed && noted->changed != now->changed) return true;
    // A card plugged in again may be another volume to the system; its
    // files' numbers then say nothing.
    return noted->identity && now->identity && noted->identity->volume == now->identity->volume &&
           noted->identity->index != now->identity->index;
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
    std::string note = field(std::to_string(source.size)) + field(std::to_string(source.modified));
    if (source.changed && source.identity) {
        note = field("source-file") + note + field(std::to_string(*source.changed)) +
               field(std::to_string(source.identity->volume)) + field(std::to_string(source.identity->index));
    } else {
        note = field("source-state") + note;
    }
    file_.append(note, true);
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
        if (auto run = held_run(entry.path()); run && !run->settled) {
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
    taken_over(*file);
    return RunRecord(utf8_of(record.stem()), std::move(*file));
}

void RunRecords::settle_ended_runs(const std::function<void(const std::string&)>& tell) const {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        // A record or a kept drop whose writer ended before it was whole
        // and named: nobody holds it any more, and nobody will read it.
        if (entry.path().extension() == ".new") {
            if (std::optional<LockedFile> stale = LockedFile::try_take(entry.path())) stale->remove();
            continue;
        }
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
    std::optional<RecordedRun> run = taken_over(*ended);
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
        if (auto run = held_run(entry.path()); run && state_of(*run) == RunState::interrupted) {
            run->record = entry.path();
            runs.push_back(std::move(*run));
        }
    }
    return runs;
}

bool RunRecords::is_held(const fs::path& record) { return !LockedFile::try_take(record).has_value(); }

}  // namespace vorlo

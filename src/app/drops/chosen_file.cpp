#include "app/chosen_file.h"

#include "app/path_text.h"

#include "conversion/display_text.h"
#include "conversion/source_path.h"
#include "system/utf8_path.h"

#include <filesystem>
#include <stdexcept>

namespace vorlo {

// The byte as the character of that number, in two bytes of UTF-8.
std::string name_as_chooser_shows(std::string_view name) {
    return with_bytes_not_utf8(name, [](std::string& out, unsigned char byte) {
        out += static_cast<char>(0xC0 | (byte >> 6));
        out += static_cast<char>(0x80 | (byte & 0x3F));
    });
}

// One listing of the chosen file's folder: only there can a look-alike be.
std::string chosen_file(const std::string& shown) {
    const SourcePath parts = split_source_path(shown);
    std::size_t showing_so = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator entry(pieces_folder(parts), ec), end; !ec && entry != end;
         entry.increment(ec)) {
        if (name_as_chooser_shows(utf8_of(entry->path().filename())) == parts.filename) ++showing_so;
    }
    if (showing_so > 1) {
        throw std::runtime_error(shortened_name(parts.filename, 120) +
                                 ": more than one file in its folder shows under this name in the chooser; "
                                 "drop the one you mean from the file manager");
    }
    return shown;
}

}  // namespace vorlo

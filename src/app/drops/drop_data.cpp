/*
 * Splits a drop's text, a Tcl list, into paths in their order: "{a b} c" gives two. Malformed text
 * throws.
 */
#include "app/drop_data.h"

#include "app/path_text.h"

#include <tcl.h>

#include <stdexcept>

namespace vorlo {

std::vector<std::string> split_drop_data(const std::string& data) {
    int count = 0;
    const char** elements = nullptr;
    if (Tcl_SplitList(nullptr, data.c_str(), &count, &elements) != TCL_OK) {
        throw std::runtime_error("the dropped data is not a list of files");
    }
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) paths.push_back(path_from_tcl(elements[i]));
    // One free is enough: Tcl_SplitList puts the array and its strings in a single block.
    Tcl_Free(reinterpret_cast<char*>(elements));
    return paths;
}

}  // namespace vorlo

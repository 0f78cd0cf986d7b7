#pragma once

#include <functional>
#include <string>

namespace vorlo {

// Gives the width of a text on the screen, in pixels.
using TextMeasure = std::function<int(const std::string& text)>;

// `name` as it fits into `width` pixels: whole when it fits, otherwise cut
// in the middle with "…", keeping as much of its start as fits and its
// extension, never inside a character.
std::string fit_name(const std::string& name, int width, const TextMeasure& measure);

}  // namespace vorlo

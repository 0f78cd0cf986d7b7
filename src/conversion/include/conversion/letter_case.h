#pragma once

#include <string>
#include <string_view>

namespace vorlo {

// A name as file systems that ignore letter case compare it (exFAT and FAT
// on memory cards, NTFS): two names with the same folded form are one file
// there. Each character of the Basic Multilingual Plane is taken to its
// simple upper-case form, as the upcase tables of those file systems do;
// bytes that are not UTF-8, and characters beyond that plane, stay as they
// are. The form is for comparing only, never shown: ASCII letters come out
// small, so a folded piece's name keeps a piece's shape ("_part000.mp4").
std::string folded_name(std::string_view utf8_name);

}  // namespace vorlo

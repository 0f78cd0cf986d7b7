#pragma once

// Names that exFAT and NTFS take for one, or keep apart, by letter case:
// the unit tests check the program's folding against it, and a real exFAT
// card is asked about each pair too.

namespace vorlo::test {

struct LetterCasePair {
    const char* first;
    const char* second;
    bool one;  // whether the file systems take them for one name
};

inline constexpr LetterCasePair letter_case_pairs[] = {
    {"Talk_PART000.MP4", "talk_part000.mp4", true},
    {"\u00c4rger \u00d6l \u00dc", "\u00e4rger \u00f6l \u00fc", true},
    {"\u0141\u00f3d\u017a \u0100", "\u0142\u00f3d\u017a \u0101", true},
    {"\u03a6\u03a9\u03a3", "\u03c6\u03c9\u03c2", true},      // ΦΩΣ, φως: final sigma
    {"\u03c3\u03b1", "\u03c2\u0391", true},                  // σ and ς are both Σ
    {"\u0386\u0388", "\u03ac\u03ad", true},                  // accented Greek
    {"\u0178", "\u00ff", true},                              // Ÿ ÿ
    {"\u0218", "\u0219", true},                              // Ș ș
    {"\u01c4", "\u01c6", true},                              // Ǆ ǆ
    {"\u1ea0", "\u1ea1", true},                              // Ạ ạ
    {"\u0490 \u0401 \u0416", "\u0491 \u0451 \u0436", true},  // Ґ Ё Ж
    {"\u0531\u0532", "\u0561\u0562", true},                  // Armenian
    {"\uff21\uff3a", "\uff41\uff5a", true},                  // fullwidth Latin
    {"\u2160\u216b", "\u2170\u217b", true},                  // Roman numerals
    {"\u24b6\u24cf", "\u24d0\u24e9", true},                  // circled letters
    {"\u0130", "\u0131", false},                             // İ ı
    {"\u0131", "I", false},
    {"\u0130", "i", false},
    {"\u00c4", "A", false},
    {"\u00df", "ss", false},
    {"\u00d7", "\u00f7", false},          // × ÷ have no case
    {"\U00010400", "\U00010428", false},  // beyond the upcase tables
    {"\u4f1a\u8bae", "\u4f1a\u8bbe", false},
};

}  // namespace vorlo::test

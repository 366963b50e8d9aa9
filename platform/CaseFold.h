#pragma once
// Case folding for finding text regardless of case: each character to one character,
// so that a match keeps its length and its cells. Covers the scripts hosts commonly
// send: Latin (with Windows-1252's letters, Latin Extended-A and the regular pairs of
// Extended-B and Extended Additional), Greek, Cyrillic, Armenian and the fullwidth
// forms. Other characters fold to themselves, and so do the ones whose folding is
// longer than a character (German sharp s stays itself rather than "ss").
namespace casefold {

char32_t Fold(char32_t ch);

}  // namespace casefold

// Case folding, Unicode normalisation and splitting of the library's wide
// (UTF-16) texts, shared by the path code and the readers.
#pragma once

#include <vector>

#include "fileio/_KuString.h"

// Only the ASCII letters change case; every other unit, surrogates and
// letters outside ASCII included, stays as it is.
void KuToUpper(_KuString& text);
void KuToLower(_KuString& text);

enum KuNormalForm : int {
    kKuNormalFormD = 0,
    kKuNormalFormKD = 1,
    kKuNormalFormC = 2,
    kKuNormalFormKC = 3,
};

// The text in the given Unicode normal form. A text that is not valid UTF-16
// (a lone surrogate) or a form outside 0 to 3 gives an empty text.
_KuString KuNormalizeText(const _KuString& source, int form);
_KuString KuNormalizeTextC(const _KuString& source);

// Splits the span from the first to the last unit that is not a delimiter
// at every delimiter unit (adjacent delimiters inside it give empty pieces)
// and replaces the list with the pieces. A text of delimiters only leaves
// the list as it was.
void KuSplitText(const _KuString& text, const char16_t* delimiters, std::vector<_KuString>& pieces);

#include "files/WideToUtf8.h"

#include <iterator>

#include <utf8.h>

std::string WideToUtf8(const std::u16string& text)
{
    std::string out;
    utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
    return out;
}

#include "fs/KuTextCase.h"

#include <unicode/unorm2.h>

void KuToUpper(_KuString& text)
{
    for (char16_t& unit : text) {
        if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - u'a' + u'A');
    }
}

void KuToLower(_KuString& text)
{
    for (char16_t& unit : text) {
        if (unit >= u'A' && unit <= u'Z')
            unit = static_cast<char16_t>(unit - u'A' + u'a');
    }
}

namespace {

bool IsWellFormedUtf16(const _KuString& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return false;
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

const UNormalizer2* Normalizer(int form, UErrorCode& status)
{
    switch (form) {
    case kKuNormalFormD:
        return unorm2_getNFDInstance(&status);
    case kKuNormalFormKD:
        return unorm2_getNFKDInstance(&status);
    case kKuNormalFormC:
        return unorm2_getNFCInstance(&status);
    case kKuNormalFormKC:
        return unorm2_getNFKCInstance(&status);
    default:
        return nullptr;
    }
}

} // namespace

_KuString KuNormalizeText(const _KuString& source, int form)
{
    if (source.empty() || !IsWellFormedUtf16(source))
        return {};
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* normalizer = Normalizer(form, status);
    if (!normalizer || U_FAILURE(status))
        return {};
    static_assert(sizeof(UChar) == sizeof(char16_t), "ICU units are UTF-16");
    const auto* in = reinterpret_cast<const UChar*>(source.data());
    const auto length = static_cast<int32_t>(source.size());
    // Preflight for the length, then normalise into a string of that size.
    const int32_t needed = unorm2_normalize(normalizer, in, length, nullptr, 0, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status))
        return {};
    _KuString result(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    const int32_t written =
        unorm2_normalize(normalizer, in, length, reinterpret_cast<UChar*>(result.data()), needed, &status);
    if (U_FAILURE(status) || written < 1)
        return {};
    result.resize(static_cast<std::size_t>(written));
    return result;
}

_KuString KuNormalizeTextC(const _KuString& source)
{
    return KuNormalizeText(source, kKuNormalFormC);
}

void KuSplitText(const _KuString& text, const char16_t* delimiters, std::vector<_KuString>& pieces)
{
    const std::u16string_view set = delimiters ? std::u16string_view(delimiters) : std::u16string_view();
    const auto isDelimiter = [&set](char16_t unit) { return set.find(unit) != std::u16string_view::npos; };
    std::size_t first = 0;
    while (first < text.size() && isDelimiter(text[first]))
        ++first;
    if (first == text.size())
        return;
    std::size_t last = text.size() - 1;
    while (isDelimiter(text[last]))
        --last;
    std::vector<_KuString> result;
    std::size_t start = first;
    for (std::size_t i = first; i <= last; ++i) {
        if (isDelimiter(text[i])) {
            result.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    result.emplace_back(text.substr(start, last + 1 - start));
    pieces = std::move(result);
}

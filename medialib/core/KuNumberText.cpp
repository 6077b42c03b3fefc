#include "core/KuNumberText.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "core/Utf8Text.h"

namespace {

const std::numpunct<wchar_t>& Punctuation(const std::locale& locale)
{
    return std::use_facet<std::numpunct<wchar_t>>(locale);
}

bool IsBlank(char16_t c, const std::locale& locale)
{
    return std::isspace(static_cast<wchar_t>(c), locale) || c == u'\t';
}

// 0 to 9 for a decimal digit of the locale, -1 otherwise.
int DigitValue(char16_t c, const std::locale& locale)
{
    if (!std::isdigit(static_cast<wchar_t>(c), locale))
        return -1;
    return c >= u'0' && c <= u'9' ? c - u'0' : -1;
}

template <typename T>
const char16_t* ParseInteger(const char16_t* first, const char16_t* last, T& value, const std::locale& locale)
{
    value = 0;
    if (first == last || last - first > static_cast<std::ptrdiff_t>(kKuMaxNumberText))
        return first;
    const char16_t* at = first;
    while (at != last && IsBlank(*at, locale))
        ++at;
    bool negative = false;
    if (at != last && (*at == u'+' || *at == u'-')) {
        negative = *at == u'-';
        ++at;
    }
    using Magnitude = std::make_unsigned_t<T>;
    // The largest magnitude the type holds with the sign given.
    const Magnitude limit = std::is_signed<T>::value
                                ? static_cast<Magnitude>(std::numeric_limits<T>::max()) + (negative ? 1 : 0)
                                : std::numeric_limits<Magnitude>::max();
    const char16_t separator = Punctuation(locale).thousands_sep();
    Magnitude magnitude = 0;
    for (; at != last; ++at) {
        if (*at == separator)
            continue;
        const int digit = DigitValue(*at, locale);
        if (digit < 0)
            break;
        // A value beyond the type is refused: reading stops at this digit.
        if (magnitude > (limit - static_cast<Magnitude>(digit)) / 10)
            break;
        magnitude = magnitude * 10 + static_cast<Magnitude>(digit);
    }
    if (negative)
        value = static_cast<T>(static_cast<Magnitude>(0) - magnitude);
    else
        value = static_cast<T>(magnitude);
    while (at != last && IsBlank(*at, locale))
        ++at;
    return at;
}

} // namespace

_KuString FormatDouble(double value, int32_t precision, bool trimZeros)
{
    precision = std::max(0, std::min(precision, kKuMaxPrecision));
    char buffer[400];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", precision, value);
    if (length < 0 || length >= static_cast<int>(sizeof buffer))
        return {};
    std::string text(buffer, static_cast<std::size_t>(length));
    if (trimZeros && (text.find('.') != std::string::npos || text.find(',') != std::string::npos)) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        while (!text.empty() && (text.back() == '.' || text.back() == ','))
            text.pop_back();
    }
    return FromUtf8(text);
}

_KuString FormatDoubleTrimmed(double value, int32_t firstPrecision, int32_t secondPrecision)
{
    const int32_t high = std::min(std::max(firstPrecision, secondPrecision), kKuMaxPrecision);
    const int32_t low = std::min(firstPrecision, secondPrecision);
    char buffer[400];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", std::max(0, high), value);
    if (length < 0 || length >= static_cast<int>(sizeof buffer))
        return {};
    std::string text(buffer, static_cast<std::size_t>(length));
    const std::size_t point = text.rfind('.');
    std::string whole = point == std::string::npos ? text : text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point);
    if (low >= 0) {
        const std::size_t limit = static_cast<std::size_t>(low > 0 ? low + 1 : low);
        while (fraction.size() > limit && (fraction.back() == '0' || fraction.back() == '.'))
            fraction.pop_back();
    }
    return FromUtf8(whole + fraction);
}

char16_t LocaleDecimalPoint(const std::locale& locale)
{
    return static_cast<char16_t>(Punctuation(locale).decimal_point());
}

char16_t LocaleThousandsSeparator(const std::locale& locale)
{
    return static_cast<char16_t>(Punctuation(locale).thousands_sep());
}

char16_t ParseNumberText(char16_t* text, double& value, const std::locale& locale)
{
    value = 0;
    if (!text)
        return 0;
    std::size_t length = 0;
    while (text[length] && length <= kKuMaxNumberText)
        ++length;
    // An overlong text is refused at its first character.
    if (length > kKuMaxNumberText)
        return text[0];
    std::size_t start = 0;
    while (start < length && (text[start] == u' ' || text[start] == u'\t'))
        ++start;
    if (start == length)
        return 0;
    while (length > start && (text[length - 1] == u' ' || text[length - 1] == u'\t' || text[length - 1] == u'%'))
        text[--length] = 0;
    const char16_t point = LocaleDecimalPoint(locale);
    const char16_t separator = LocaleThousandsSeparator(locale);
    std::size_t lastPoint = length;
    for (std::size_t i = start; i < length; ++i) {
        if (text[i] == point)
            lastPoint = i;
    }
    std::size_t at = start;
    bool negative = false;
    if (at < length && text[at] == u'-') {
        negative = true;
        ++at;
    }
    bool fraction = false;
    for (; at < length; ++at) {
        const char16_t c = text[at];
        if (c >= u'0' && c <= u'9') {
            value = value * 10 + (c - u'0');
        } else if (c == point && at == lastPoint) {
            fraction = true;
            ++at;
            break;
        } else if (c == u' ' || c == u'\t') {
            ++at;
            break;
        } else if (c == separator) {
            continue;
        } else {
            return c;
        }
    }
    if (fraction) {
        double scale = 0.1;
        for (; at < length && text[at] >= u'0' && text[at] <= u'9'; ++at) {
            value += (text[at] - u'0') * scale;
            scale /= 10;
        }
    }
    if (negative)
        value = -value;
    value += value < 0 ? -5e-12 : 5e-12;
    return at < length ? text[at] : 0;
}

const char16_t* ParseUInt32(const char16_t* first, const char16_t* last, uint32_t& value, const std::locale& locale)
{
    return ParseInteger(first, last, value, locale);
}

const char16_t* ParseInt64(const char16_t* first, const char16_t* last, int64_t& value, const std::locale& locale)
{
    return ParseInteger(first, last, value, locale);
}

const char16_t* ParseUInt64(const char16_t* first, const char16_t* last, uint64_t& value, const std::locale& locale)
{
    return ParseInteger(first, last, value, locale);
}

const char16_t* ParseDouble(const char16_t* first, const char16_t* last, double& value, const std::locale& locale)
{
    value = 0;
    if (first == last || last - first > static_cast<std::ptrdiff_t>(kKuMaxNumberText))
        return first;
    const char16_t* at = first;
    while (at != last && IsBlank(*at, locale))
        ++at;
    const char16_t sign = at != last ? *at : 0;
    const char16_t point = LocaleDecimalPoint(locale);
    const char16_t* integerEnd = last;
    for (const char16_t* p = last; p != at;) {
        --p;
        if (*p == point) {
            integerEnd = p;
            break;
        }
    }
    const char16_t* digits = (sign == u'+' || sign == u'-') ? at + 1 : at;
    int64_t whole = 0;
    const char16_t* stop = ParseInt64(digits, integerEnd, whole, locale);
    double magnitude = whole < 0 ? static_cast<double>(static_cast<uint64_t>(whole)) : static_cast<double>(whole);
    if (stop == integerEnd && integerEnd != last && integerEnd + 1 != last) {
        const char16_t* p = integerEnd + 1;
        double fraction = 0, scale = 0.1;
        while (p != last && DigitValue(*p, locale) >= 0) {
            fraction += DigitValue(*p, locale) * scale;
            scale /= 10;
            ++p;
        }
        magnitude += fraction;
        stop = p;
    } else if (stop == integerEnd && integerEnd != last) {
        stop = integerEnd + 1;
    }
    value = (magnitude + 2.220446049250313e-16) * (sign == u'-' ? -1 : 1);
    return stop;
}

double ParseDoubleText(const _KuString& text, const std::locale& locale)
{
    double value = 0;
    const char16_t* end = text.data() + text.size();
    if (ParseDouble(text.data(), end, value, locale) != end)
        throw kKuNumberTextUnexpected;
    return value;
}

uint64_t ParseUInt64Text(const _KuString& text, const std::locale& locale)
{
    uint64_t value = 0;
    const char16_t* end = text.data() + text.size();
    if (text.empty() || ParseUInt64(text.data(), end, value, locale) != end)
        throw kKuNumberTextUnexpected;
    return value;
}

bool IsDigitChar(char16_t c, const std::locale& locale)
{
    return std::isdigit(static_cast<wchar_t>(c), locale);
}

bool IsThousandsSeparator(char16_t c, const std::locale& locale)
{
    return c == LocaleThousandsSeparator(locale);
}

uint32_t ToUIntOrDefault(const _KuString& text, uint32_t fallback)
{
    if (text.empty() || text.size() > 32)
        return fallback;
    std::size_t at = 0;
    bool negative = false;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        at = 1;
    }
    if (at == text.size())
        return fallback;
    uint64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < u'0' || text[at] > u'9')
            return fallback;
        value = value * 10 + (text[at] - u'0');
        if (value > UINT32_MAX)
            return fallback;
    }
    return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
}

_KuString SplitSign(const _KuString& text, int& sign)
{
    sign = 1;
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) {
        sign = text[0] == u'-' ? -1 : 1;
        return text.substr(1);
    }
    return text;
}

void TrimChars(_KuString& text, const char16_t* set)
{
    if (!set)
        return;
    const std::u16string_view chars(set);
    const std::size_t first = text.find_first_not_of(chars);
    if (first == _KuString::npos) {
        text.clear();
        return;
    }
    const std::size_t last = text.find_last_not_of(chars);
    text = text.substr(first, last - first + 1);
}

uint32_t FloorToUnsigned(double value)
{
    if (!std::isfinite(value) || value < 0 || value >= 4294967296.0)
        return 0;
    return static_cast<uint32_t>(std::nearbyint(value - 0.499999985));
}

// Decimal numbers in wide text: formatting at a precision with optional
// trailing-zero removal, and readers that follow a locale's blanks, digits,
// decimal point and thousands separator. A locale is passed in (the global
// one by default); none of these functions changes the global locale.
//
// Texts longer than kKuMaxNumberText units and values that do not fit the
// output's type are refused: reading stops there instead of wrapping.
#pragma once

#include <cstdint>
#include <locale>

#include "fileio/_KuString.h"

constexpr std::size_t kKuMaxNumberText = 1024;
// Precisions beyond this are taken as this.
constexpr int32_t kKuMaxPrecision = 30;
// The result code the whole-text readers throw for a text that is not all
// one number.
constexpr int32_t kKuNumberTextUnexpected = static_cast<int32_t>(0x8000FFFF);

_KuString FormatDouble(double value, int32_t precision, bool trimZeros);
_KuString FormatDoubleTrimmed(double value, int32_t firstPrecision, int32_t secondPrecision);
// Reads the text (trailing blanks, tabs and "%" are cut off in place);
// returns 0 when all of it was read, else the character where reading
// stopped. The value is written either way.
char16_t ParseNumberText(char16_t* text, double& value, const std::locale& locale = std::locale());
char16_t LocaleDecimalPoint(const std::locale& locale = std::locale());
char16_t LocaleThousandsSeparator(const std::locale& locale = std::locale());

const char16_t* ParseUInt32(const char16_t* first, const char16_t* last, uint32_t& value,
                            const std::locale& locale = std::locale());
const char16_t* ParseInt64(const char16_t* first, const char16_t* last, int64_t& value,
                           const std::locale& locale = std::locale());
const char16_t* ParseUInt64(const char16_t* first, const char16_t* last, uint64_t& value,
                            const std::locale& locale = std::locale());
const char16_t* ParseDouble(const char16_t* first, const char16_t* last, double& value,
                            const std::locale& locale = std::locale());
// The whole text must be one number; otherwise kKuNumberTextUnexpected is
// thrown (as an int32_t).
double ParseDoubleText(const _KuString& text, const std::locale& locale = std::locale());
uint64_t ParseUInt64Text(const _KuString& text, const std::locale& locale = std::locale());
bool IsDigitChar(char16_t c, const std::locale& locale = std::locale());
bool IsThousandsSeparator(char16_t c, const std::locale& locale = std::locale());
uint32_t ToUIntOrDefault(const _KuString& text, uint32_t fallback = 0);
_KuString SplitSign(const _KuString& text, int& sign);
void TrimChars(_KuString& text, const char16_t* set);
// The whole part of a non-negative value; values that do not fit give 0.
uint32_t FloorToUnsigned(double value);

// Conversions between the library's wide (UTF-16) and narrow (UTF-8) texts.
//
// A well-formed surrogate pair becomes one 4-byte sequence; a lone surrogate
// is kept as a 3-byte sequence so that no unit is lost. Decoding accepts
// 1- to 4-byte sequences and the 3-byte form of surrogates that older texts
// hold. A narrow text that is not UTF-8 is read one byte per character.
#pragma once

#include <cwchar>
#include <locale>
#include <string>

#include "fileio/_KuString.h"

// The UTF-8 conversion facet, one per process.
class Utf8Codecvt : public std::codecvt<char16_t, char, std::mbstate_t>
{
public:
    Utf8Codecvt() : std::codecvt<char16_t, char, std::mbstate_t>(1) {}

protected:
    result do_out(state_type& state, const char16_t* from, const char16_t* fromEnd, const char16_t*& fromNext,
                  char* to, char* toEnd, char*& toNext) const override;
    result do_in(state_type& state, const char* from, const char* fromEnd, const char*& fromNext, char16_t* to,
                 char16_t* toEnd, char16_t*& toNext) const override;
    result do_unshift(state_type& state, char* to, char* toEnd, char*& toNext) const override;
    int do_encoding() const noexcept override { return 0; }
    bool do_always_noconv() const noexcept override { return false; }
    int do_length(state_type& state, const char* from, const char* fromEnd, std::size_t max) const override;
    int do_max_length() const noexcept override { return 4; }
};

const Utf8Codecvt& Utf8Facet();
// A copy of the global locale of the first use with Utf8Facet installed.
const std::locale& Utf8Locale();

// Converts n units into the first L bytes of buffer (which holds L + 1) and
// terminates the text; an output that fills up ends after the last whole
// character that fit. Returns buffer.
char* WideToUtf8Buffer(char* buffer, int L, const char16_t* source, int n);
// Decodes n bytes into the first L units of buffer (which holds L + 1) and
// terminates the text. Returns buffer.
char16_t* Utf8ToWideBuffer(char16_t* buffer, int L, const char* source, int n);

// The library's two assignments between the widths; a null or empty source
// gives an empty string.
void AssignNarrowFromWide(std::string& out, const char16_t* text);
void AssignWideFromNarrow(_KuString& out, const char* text);
std::string ToUtf8(const std::u16string& text);
_KuString FromUtf8(const std::string& text);

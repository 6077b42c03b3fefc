// The one text form of a GUID: 36 lower-case hexadecimal characters in the
// groups 8-4-4-4-12, without braces ("e044b33f-9529-41d0-a698-7ae603c05ccd");
// and the library's printf-style formatting of narrow and wide strings.
#pragma once

#include <cstdarg>
#include <string>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

int FormatGuid(_KuString& out, const GUID& guid);
_KuString GuidToString(const GUID& guid);
int FormatGuidNarrow(std::string& out, const GUID& guid);
std::string GuidToStringNarrow(const GUID& guid);

// Reads a GUID text (either case; anything after the twelfth digit of the
// last group is ignored). A text that does not hold all ten fields gives the
// zero GUID.
void StringToGuid(const char16_t* text, GUID& guid);
void StringToGuid(const _KuString& text, GUID& guid);
void StringToGuidNarrow(const char* text, GUID& guid);
void StringToGuidNarrow(const std::string& text, GUID& guid);
bool IsGuidString(const char16_t* text);
bool IsGuidString(const _KuString& text);
bool IsGuidStringNarrow(const char* text);
bool IsGuidStringNarrow(const std::string& text);

// printf-style formatting; the string holds the whole result. A format that
// produces nothing leaves the string empty and returns 0.
int FormatNarrow(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
int FormatNarrowV(std::string& out, const char* format, va_list args);
int FormatNarrowV(std::string& out, const std::string& format, va_list args);
int FormatWideV(_KuString& out, const char16_t* format, va_list args);
int FormatWideV(_KuString& out, const _KuString& format, va_list args);

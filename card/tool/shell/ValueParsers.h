// The shared parsers of the card tool's command words and the card's video
// format table with what the tool derives from a format code.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int kNoFormat = 115;   // no format given

struct VideoFormatEntry
{
    const char* name;
    int code;
};
extern const VideoFormatEntry kVideoFormatTable[51];

struct CodecPresetEntry
{
    const char* name;
    int code;
};
extern const CodecPresetEntry kCodecPresetTable[24];

// A number in any base: 0x hexadecimal, leading 0 octal, else decimal;
// reading stops at the first character that does not fit.
long ReadAnyBase(const char* text);
long ReadHex(const char* text);
long ReadDecimal(const char* text);

int MatchOption(const char* name, const char* word);
int HexDigitValue(char c);
// Size of an open file; the file is left at its start.
int64_t FileSize(FILE* file);
int ParseVideoInfo(const char* text, int* width, int* height, int* depth);
int ParsePortFormat(const char* text, int* port, int* format, int* value);
int ParseAddrValues(const char* text, uint32_t* address, uint32_t* value1, uint32_t* value2, uint32_t* value3);
int32_t ParseTimecodeText(const char* text);
uint32_t BinToBcdTimecode(uint32_t timecode);
int LowestSetBit(uint32_t mask);
long CodecFormatOf(const char* text);
// Code of a table name (exact), or -1.
int VideoFormatCodeOf(const char* name);
bool IsVideoFormatCode(long code);
int FormatWidth(int code);
int FormatHeight(int code);
int FormatFrameRate(int code);
int IsFrameFormat(int code);
int Is50HzFamily(int code);
uint32_t FrameBytes(int width, int height, int depth, int kind);

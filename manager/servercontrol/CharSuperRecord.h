#pragma once
// The 308-byte character superimposition record of one port: flags, pre-
// and post-roll seconds, in and out values, a 20-byte title and six 40-byte
// text lines, each line behind a 4-byte code.

#include <QByteArray>

constexpr int kCharSuperRecordSize = 308;
constexpr int kCharSuperTitleOffset = 24;
constexpr int kCharSuperTitleSize = 20;
constexpr int kCharSuperLines = 6;
constexpr int kCharSuperLineOffset = 44;   // code of line 0
constexpr int kCharSuperLineStride = 44;
constexpr int kCharSuperLineText = 4;      // text after the code
constexpr int kCharSuperLineSize = 40;

// Offset of line n's text.
constexpr int charSuperLineTextOffset(int line)
{
    return kCharSuperLineOffset + kCharSuperLineStride * line + kCharSuperLineText;
}

// The record as the server is sent it: bytes above 0x80 in the six text
// lines become '_' (0x80 marks an empty cell and stays). A short record is
// padded with zeros to its size.
QByteArray charSuperRecordForServer(const QByteArray& record);

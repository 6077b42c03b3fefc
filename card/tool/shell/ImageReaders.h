// The file readers of the maintenance commands (raw and Intel HEX firmware
// images, one ".aum" record, a version number from a version header) and
// the runner of the outside comparison program. No state: each call opens,
// reads and closes its file.
#pragma once

#include <cstdint>
#include <cstdio>

// Largest image the Intel HEX size query reports: the flash size.
constexpr uint32_t kFlashBytes = 0x4000000;

// 0; 1 file not opened; 2 length missing or negative. Without a buffer the
// length becomes the file's size.
int LoadBinaryImage(uint8_t* buffer, int64_t fileOffset, int32_t* length, int* complete, const char* fileName);
// widen: 0 none, 1 each byte as (0, byte), 2 as (byte, 0). With a buffer the
// length is its capacity (0 refused, 2) and nothing is stored past it.
// 0; 1; 2; 3 a record shorter than its count or with a bad checksum (the
// file is refused before anything is stored).
int LoadIntelHexImage(uint8_t* buffer, uint32_t start, int32_t* length, int* complete, const char* fileName,
                      int widen);
// One ".aum" record at the file's position: 0; 16 a read failed; 3 length
// out of range. record holds at least 0x20000 bytes.
int ReadAumRecord(FILE* file, uint8_t* record);
// 0; 1 file not opened; 2 key not found; 3 no digit after it.
int ReadVersionNumber(const char* fileName, const char* key, uint8_t* value);
// The comparison program's exit code; 1 a name missing; 2 the command too
// long; 3 a file missing; 4 the program not started; 5 it ran past its time
// limit (ended).
int RunMediaCmp(const char* fileA, const char* fileB, const char* options);
// Time limit of one comparison (60 s unless set).
void SetMediaCmpTimeLimitMs(int ms);

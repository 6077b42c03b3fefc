// Locating the headers of an MPEG-2 video elementary stream at the start of
// a coded frame. The functions only find headers and measure them (profile
// and level are the one field decoded); they keep no state and read only
// within the size they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

constexpr uint32_t kMpeg2ScanFound = 0;
constexpr uint32_t kMpeg2ScanTruncated = 1;             // a header runs past the buffer
constexpr uint32_t kMpeg2ScanNotFound = 0x8000FFFFu;   // E_UNEXPECTED

// Every out argument may be null; each receives the byte position of its
// header's first 00, or none. The scan stops at the first header that
// ranks after the last kind wanted. With a result other than
// kMpeg2ScanFound every out argument receives none.
uint32_t FindMpeg2Headers(const uint8_t* data, size_t size,
                          std::optional<size_t>* sequenceHeader,
                          std::optional<size_t>* sequenceExtension,
                          std::optional<size_t>* sequenceDisplayExtension,
                          std::optional<size_t>* groupOfPictures,
                          std::optional<size_t>* pictureHeader,
                          std::optional<size_t>* pictureCodingExtension);

// Lengths in bytes from the first byte of the start code; `available` is the
// number of bytes from `header` to the end of the buffer.
size_t GetSequenceHeaderLength(const uint8_t* header, size_t available);
size_t GetPictureHeaderLength(const uint8_t* header, size_t available);
size_t GetSequenceDisplayExtensionLength(const uint8_t* header, size_t available);
size_t GetPictureCodingExtensionLength(const uint8_t* header, size_t available);

// Bytes after the picture header's fixed part covered by its chain of
// extra_information_picture fields (0 when the first flag is clear).
size_t GetExtraInformationLength(const uint8_t* pictureHeader, size_t fixedLength,
                                 size_t available);

// Copies a 64-entry quantiser matrix that starts `bitShift` bits into
// `source`; returns the source position after it. With a shift other than 0
// and 8 the source must hold 65 bytes.
const uint8_t* CopyQuantiserMatrix(uint8_t* destination, const uint8_t* source, int bitShift);

// From a sequence extension: 0, or -1 for an indication outside the known
// profiles and levels (profile -1; level -1 too unless only the level code
// was unknown).
int DecodeProfileAndLevel(const uint8_t* sequenceExtension, int* profile, int* level);

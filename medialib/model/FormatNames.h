// Names of recording modes and container kinds for the display texts of a
// media file's first video stream.
#pragma once

#include <string>

// The bit-rate class of an MPEG-2 HD "videoCodec" value ("50", "35",
// "18.3" ...); empty, with a line on the standard output, for an unknown
// value.
std::string Mpeg2HdBitRateText(const std::string& videoCodec);
// The bit-rate class of an XAVC "videoCodec" value by its prefix; empty
// for the 4K and 2K long-GOP modes, and, with a line on the standard
// output, for an unknown value.
std::string XavcBitRateText(const std::string& videoCodec);

// By the extension of the path's last component, in any case.
bool IsAviPath(const std::u16string& path);
bool IsMxfPath(const std::u16string& path);
bool IsQuickTimePath(const std::u16string& path);

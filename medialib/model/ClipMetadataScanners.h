// The few values the parsers take from a clip's non-real-time metadata
// text. The text is scanned, not parsed as XML: a value is the quoted text
// after the first occurrence of its attribute name anywhere in the text.
#pragma once

#include <cstdint>
#include <string>

// True when both "captureFps" and "pullDownKind" were found; the rate and
// the scan flag are set whenever "captureFps" was.
bool ParseCaptureFpsAttribute(std::string metadata, std::string& pullDownKind, double& captureRate,
                              bool& progressive);

// The "videoCodec" value, empty when there is none.
std::string ReadVideoCodecAttribute(std::string metadata);

// The start timecode of the LTC change table as a frame count at the
// video rate, 0 when the table or its first change is missing. A "tcFps"
// value that is not a number throws std::invalid_argument or
// std::out_of_range.
uint32_t StartTimecodeFromLtcChangeTable(std::string metadata, bool& dropFrame, double videoRate);

// Summary tag codes of the audio files and the Vorbis comment names they
// travel under in Ogg Vorbis files.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fileio/_KuString.h"

// Four characters in file order, the first in the lowest byte.
constexpr uint32_t SummaryTag(const char (&code)[5])
{
    return static_cast<uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

struct VorbisCommentRow
{
    uint32_t tag;
    const char* name;
};

// 15 rows; lookups take the first match.
const std::vector<VorbisCommentRow>& VorbisCommentTable();
// 0 for a name without a row (exact, case-sensitive).
uint32_t TagOfCommentName(const std::string& name);
// Empty for a tag without a row.
std::string CommentNameOfTag(uint32_t tag);
// The tag of a NAME=value comment, with its value; 0 when it is not kept
// (null, no "=", or a name without a row).
uint32_t ReadVorbisComment(const char* comment, _KuString& value);
// The comments of summary fields, in the map's order; fields whose tag has
// no name are left out.
std::vector<std::pair<std::string, std::string>> SummaryToVorbisComments(const std::map<uint32_t, _KuString>& summary);

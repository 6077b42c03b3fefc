#include "constants/VorbisCommentNames.h"

#include <cstring>

#include "core/Utf8Text.h"

namespace {

const std::vector<VorbisCommentRow> g_rows = {
    {SummaryTag("INAM"), "TITLE"},     {SummaryTag("IART"), "ARTIST"},     {SummaryTag("COMM"), "COMMENTS"},
    {SummaryTag("ICRD"), "DATE"},      {SummaryTag("ICOP"), "COPYRIGHT"},  {SummaryTag("IENG"), "ENGINEER"},
    {SummaryTag("COMM"), "COMMENT"},   {SummaryTag("TVER"), "VERSION"},    {SummaryTag("ISBJ"), "DESCRIPTION"},
    {SummaryTag("ISBJ"), "SUBJECT"},   {SummaryTag("ISRC"), "ALBUM"},      {SummaryTag("TRCK"), "TRACKNUMBER"},
    {SummaryTag("IGNR"), "GENRE"},     {SummaryTag("TORG"), "ORGANIZATION"}, {SummaryTag("LOCA"), "LOCATION"},
};

} // namespace

const std::vector<VorbisCommentRow>& VorbisCommentTable()
{
    return g_rows;
}

uint32_t TagOfCommentName(const std::string& name)
{
    for (const VorbisCommentRow& row : g_rows) {
        if (name == row.name)
            return row.tag;
    }
    return 0;
}

std::string CommentNameOfTag(uint32_t tag)
{
    for (const VorbisCommentRow& row : g_rows) {
        if (row.tag == tag)
            return row.name;
    }
    return {};
}

uint32_t ReadVorbisComment(const char* comment, _KuString& value)
{
    if (!comment)
        return 0;
    const char* equals = std::strchr(comment, '=');
    if (!equals)
        return 0;
    const uint32_t tag = TagOfCommentName(std::string(comment, equals));
    if (tag != 0)
        value = FromUtf8(equals + 1);
    return tag;
}

std::vector<std::pair<std::string, std::string>> SummaryToVorbisComments(const std::map<uint32_t, _KuString>& summary)
{
    std::vector<std::pair<std::string, std::string>> comments;
    for (const auto& field : summary) {
        const std::string name = CommentNameOfTag(field.first);
        if (!name.empty())
            comments.emplace_back(name, ToUtf8(field.second));
    }
    return comments;
}

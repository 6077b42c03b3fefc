#include "model/FormatNames.h"

#include <iostream>
#include <utility>

namespace {

// The upper-case extension of the last path component, dot included.
std::u16string UpperExtension(const std::u16string& path)
{
    const size_t separator = path.find_last_of(u"\\/");
    const size_t nameStart = separator == std::u16string::npos ? 0 : separator + 1;
    const size_t dot = path.rfind(u'.');
    if (dot == std::u16string::npos || dot < nameStart)
        return std::u16string();
    std::u16string extension = path.substr(dot);
    for (char16_t& c : extension)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return extension;
}

} // namespace

std::string Mpeg2HdBitRateText(const std::string& videoCodec)
{
    static const std::pair<const char*, const char*> kClasses[] = {
        {"MPEG2HD50_1920_1080_422P@HL", "50"},      {"MPEG2HD50CBR_1920_1080_422P@HL", "50"},
        {"MPEG2HD50_1280_720_422P@HL", "50"},       {"MPEG2HD50CBR_1280_720_422P@HL", "50"},
        {"MPEG2HD35_1920_1080_MP@HL", "35"},        {"MPEG2HD35_1440_1080_MP@HL", "35"},
        {"MPEG2HD35_1280_720_MP@HL", "35"},         {"MPEG2HD35_1920_1080_422P@HL", "35"},
        {"MPEG2HD25CBR_1440_1080_MP@H-14", "25"},   {"MPEG2HD25_1280_720_MP@HL", "25"},
        {"MPEG2HD25_1440_1080_MP@HL", "25"},        {"MPEG2HD18.3CBR_1280_720_MP@HL", "18.3"},
        {"MPEG2HD18.3CBR_1280_720_MP@H-14", "18.3"}, {"MPEG2HD17.5_1440_1080_MP@HL", "17.5"},
        {"MPEG2HD17.5_1440_540_MP@HL", "17.5"},     {"MPEG2HD12.5CBR_1440_540_MP@H-14", "12.5"},
        {"MPEG2HD12.5_1440_540_MP@HL", "12.5"},     {"MPEG2HD8.75_1440_540_MP@HL", "8.75"},
    };
    for (const auto& entry : kClasses)
        if (videoCodec == entry.first)
            return entry.second;
    std::cout << "Unknown MPEG2 XML video codec = " << videoCodec << "\n";
    return std::string();
}

std::string XavcBitRateText(const std::string& videoCodec)
{
    static const std::pair<const char*, const char*> kPrefixes[] = {
        {"AVC_4096_2160", ""},           {"AVC_3840_2160", ""},           {"AVC_2048_1080", ""},
        {"AVCCBG_4096_2160_H422I", "300"}, {"AVCCBG_3840_2160_H422I", "300"}, {"AVC480", "480"},
        {"AVC200", "200"},               {"AVCCBG_2048_1080_H422I", "100"}, {"AVC100", "100"},
        {"AVC50", "50"},                 {"AVC35", "35"},                 {"AVC25", "25"},
    };
    for (const auto& entry : kPrefixes)
        if (videoCodec.compare(0, std::char_traits<char>::length(entry.first), entry.first) == 0)
            return entry.second;
    std::cout << "Unknown XAVC XML video codec = " << videoCodec << "\n";
    return std::string();
}

bool IsAviPath(const std::u16string& path) { return UpperExtension(path) == u".AVI"; }
bool IsMxfPath(const std::u16string& path) { return UpperExtension(path) == u".MXF"; }

bool IsQuickTimePath(const std::u16string& path)
{
    const std::u16string extension = UpperExtension(path);
    return extension == u".MOV" || extension == u".MP4";
}

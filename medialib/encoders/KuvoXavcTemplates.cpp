// Settings templates of the XAVC library encoders: one template per format
// list row, and the settings operations that read and match them.
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>

#include "encoders/KuvoXavcEncoder.h"
#include "params/ParamBuilder.h"

using namespace param_builder;

namespace {

struct Resolution
{
    int32_t width;
    int32_t height;
    double aspect;
    std::vector<int32_t> pixelTypes;
};

const std::map<std::string, Resolution>& Resolutions()
{
    static const std::vector<int32_t> k422 = {4098, 8199, 4097};
    static const std::vector<int32_t> k420 = {8192};
    static const std::map<std::string, Resolution> table = {
        {"XAVC Intra 4K", {4096, 2160, 1.0, k422}},
        {"XAVC Intra QFHD", {3840, 2160, 1.0, k422}},
        {"XAVC Intra 2K", {2048, 1080, 1.0, k422}},
        {"XAVC Intra HD", {1920, 1080, 1.0, k422}},
        {"XAVC Intra 1440", {1440, 1080, 4.0 / 3.0, k420}},
        {"XAVC Intra 1280", {1280, 720, 1.0, k422}},
        {"XAVC Long QFHD", {3840, 2160, 1.0, k420}},
        {"XAVC Long HD", {1920, 1080, 1.0, k422}},
        {"XAVC Long 1280", {1280, 720, 1.0, k422}},
        {"XAVC-S QFHD", {3840, 2160, 1.0, k420}},
        {"XAVC-S HD", {1920, 1080, 1.0, k420}},
        {"XAVC-S 1440", {1440, 1080, 4.0 / 3.0, k420}},
        {"XAVC-S 1280", {1280, 720, 1.0, k420}},
    };
    return table;
}

_KuString Wide(const std::string& text)
{
    return _KuString(text.begin(), text.end());
}

std::string Narrow(const _KuString& text)
{
    std::string out;
    for (char16_t c : text)
        out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    return out;
}

// The last two digits of a format id name its frame rate.
const char* const kRateDigits[] = {"50i", "59.94i", "23.98p", "24p", "25p", "29.97p", "50p", "59.94p"};

std::vector<XavcRateEntry> RowRates(const char* frameRate, std::initializer_list<std::pair<const char*, int>> bases)
{
    int digits = 0;
    for (int i = 0; i < 8; ++i)
        if (std::string(kRateDigits[i]) == frameRate)
            digits = i;
    std::vector<XavcRateEntry> rates;
    for (const auto& b : bases)
        rates.push_back({b.first, b.second * 100 + digits});
    return rates;
}

void AddRows(std::vector<XavcFormatRow>& list, const char* resolution, std::initializer_list<const char*> rates,
             std::initializer_list<std::pair<const char*, int>> bases)
{
    for (const char* rate : rates)
        list.push_back({resolution, rate, RowRates(rate, bases)});
}

bool ReadLabel(IParameterList& list, ParameterHandle p, int32_t index, _KuString& label)
{
    label.clear();
    return list.GetStringAttribute(p, kAttrChoiceLabel, label, static_cast<uint32_t>(index)) >= 0 && !label.empty();
}

bool SelectedLabel(IParameterList& list, const char16_t* key, _KuString& label)
{
    ParameterHandle p = list.FindParameter(key);
    if (!p)
        return false;
    int32_t index = 0;
    list.GetIntValue(p, index);
    return ReadLabel(list, p, index, label);
}

// The leading decimal number of a label; false when there is none.
bool LeadingNumber(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return end != text.c_str();
}

bool WholeNumber(const std::string& text, int32_t& value)
{
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0')
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

} // namespace

const std::vector<XavcFormatRow>& IntraXavcFormats()
{
    static const std::vector<XavcFormatRow> list = [] {
        std::vector<XavcFormatRow> l;
        AddRows(l, "XAVC Intra 4K", {"23.98p", "24p", "25p", "29.97p", "50p", "59.94p"},
                {{"300 VBR", 19}, {"300 CBG", 16}});
        AddRows(l, "XAVC Intra QFHD", {"23.98p", "25p", "29.97p", "50p", "59.94p"}, {{"300 VBR", 18}, {"300 CBG", 15}});
        AddRows(l, "XAVC Intra 2K", {"23.98p", "24p", "25p", "29.97p", "50p", "59.94p"},
                {{"100 VBR", 17}, {"100 CBG", 13}});
        AddRows(l, "XAVC Intra HD", {"23.98p", "25p", "29.97p", "50p", "59.94p", "50i", "59.94i"}, {{"100 CBG", 11}});
        AddRows(l, "XAVC Intra 1440", {"50i", "59.94i", "23.98p", "25p", "29.97p"}, {{"50 CBG", 10}});
        AddRows(l, "XAVC Intra 1280", {"50p", "59.94p"}, {{"100 CBG", 12}});
        return l;
    }();
    return list;
}

const std::vector<XavcFormatRow>& LongGopXavcFormats()
{
    static const std::vector<XavcFormatRow> list = [] {
        std::vector<XavcFormatRow> l;
        const auto all = {"50i", "59.94i", "23.98p", "25p", "29.97p", "50p", "59.94p"};
        AddRows(l, "XAVC Long 1280", {"50p", "59.94p"}, {{"50 VBR", 31}});
        AddRows(l, "XAVC Long HD", {"50i", "59.94i", "23.98p", "25p", "29.97p"}, {{"25 VBR", 32}});
        AddRows(l, "XAVC Long HD", all, {{"35 VBR", 33}});
        AddRows(l, "XAVC Long HD", all, {{"50 VBR", 34}});
        AddRows(l, "XAVC Long QFHD", {"23.98p", "25p", "29.97p"}, {{"60 VBR", 30}});
        AddRows(l, "XAVC Long QFHD", {"23.98p", "25p", "29.97p"}, {{"100 VBR", 28}});
        AddRows(l, "XAVC Long QFHD", {"50p", "59.94p"}, {{"150 VBR", 29}});
        return l;
    }();
    return list;
}

const std::vector<XavcFormatRow>& XavcSFormats()
{
    static const std::vector<XavcFormatRow> list = [] {
        std::vector<XavcFormatRow> l;
        AddRows(l, "XAVC-S HD", {"23.98p", "25p", "29.97p", "50p", "59.94p"}, {{"50 VBR", 40}});
        AddRows(l, "XAVC-S QFHD", {"23.98p", "25p", "29.97p"}, {{"60 VBR", 46}});
        AddRows(l, "XAVC-S QFHD", {"50p", "59.94p"}, {{"60 VBR", 45}});
        AddRows(l, "XAVC-S QFHD", {"23.98p", "25p", "29.97p"}, {{"100 VBR", 44}});
        AddRows(l, "XAVC-S QFHD", {"50p", "59.94p"}, {{"100 VBR", 43}});
        AddRows(l, "XAVC-S QFHD", {"50p", "59.94p"}, {{"150 VBR", 41}});
        return l;
    }();
    return list;
}

void AddXavcPreset(IEncodeVideo&, std::vector<EncoderSettings>& templates, const char* resolution,
                          const char* frameRate, const std::vector<XavcRateEntry>& rates)
{
    const auto found = Resolutions().find(resolution);
    if (found == Resolutions().end())
        return;
    const Resolution& r = found->second;
    auto list = CreateParameterList();
    group_param group(list, u"VideoCodecSettings");
    string_param category(list, u"EncoderCategory");
    group.add(category);
    category.set_value(Wide(resolution));
    int_param width(list, u"VideoFrameWidth");
    group.add(width);
    width.set_value(r.width);
    int_param height(list, u"VideoFrameHeight");
    group.add(height);
    height.set_value(r.height);
    double_param par(list, u"VideoPAR");
    group.add(par);
    par.set_value(r.aspect);
    string_param rate(list, u"EncoderFrameRate");
    group.add(rate);
    rate.set_value(Wide(frameRate));
    choice_param dataRate(list, u"EncoderDataRate");
    group.add(dataRate);
    for (const auto& entry : rates)
        dataRate.add_choice(Wide(entry.label), entry.formatId);
    dataRate.set_value(0);
    choice_param pixelType(list, u"EncoderPixelType");
    group.add(pixelType);
    for (int32_t type : r.pixelTypes)
        pixelType.add_choice(Wide(std::to_string(type)));
    pixelType.set_value(0);
    pixelType.set_flag7(false);
    templates.push_back(list);
}

int32_t GetXavcDataRateCode(const EncoderSettings& settings)
{
    if (!settings)
        return -1;
    ParameterHandle p = settings->FindParameter(u"EncoderDataRate");
    if (!p)
        return -1;
    int32_t index = 0;
    settings->GetIntValue(p, index);
    int32_t id = -1;
    if (settings->GetIntAttribute(p, kAttrChoiceValue, id, static_cast<uint32_t>(index)) < 0)
        return -1;
    return id;
}

HRESULT KuvoXAVCEncoderImpl::GetTemplates(std::vector<EncoderSettings>&)
{
    return KU_E_NOTIMPL;
}

static void AppendTemplates(IEncodeVideo& encoder, const std::vector<XavcFormatRow>& rows,
                            std::vector<EncoderSettings>& templates)
{
    for (const auto& row : rows)
        AddXavcPreset(encoder, templates, row.resolution, row.frameRate, row.rates);
}

HRESULT Kuvo_Intra_XAVC_Encoder::GetTemplates(std::vector<EncoderSettings>& templates)
{
    AppendTemplates(*this, IntraXavcFormats(), templates);
    return 0;
}

HRESULT Kuvo_LongGOP_XAVC_Encoder::GetTemplates(std::vector<EncoderSettings>& templates)
{
    AppendTemplates(*this, LongGopXavcFormats(), templates);
    return 0;
}

HRESULT Kuvo_XAVCS_Encoder::GetTemplates(std::vector<EncoderSettings>& templates)
{
    AppendTemplates(*this, XavcSFormats(), templates);
    return 0;
}

HRESULT KuvoXAVCEncoderImpl::GetVideoFormat(const EncoderSettings& settings, VideoStreamFormat& format)
{
    format = VideoStreamFormat();
    format.SetTiming(0.0, 0, 1.0);
    if (!settings)
        return KU_E_INVALIDARG;
    IParameterList& list = *settings;
    ParameterHandle w = list.FindParameter(u"VideoFrameWidth");
    ParameterHandle h = list.FindParameter(u"VideoFrameHeight");
    ParameterHandle par = list.FindParameter(u"VideoPAR");
    ParameterHandle rate = list.FindParameter(u"EncoderFrameRate");
    if (!w || !h || !par || !rate)
        return KU_E_INVALIDARG;
    int32_t width = 0, height = 0;
    double aspect = 1.0;
    list.GetIntValue(w, width);
    list.GetIntValue(h, height);
    list.GetDoubleValue(par, aspect);

    _KuString rateText;
    list.GetStringValue(rate, rateText);
    const std::string label = Narrow(rateText);
    if (label.size() < 2)
        return KU_E_INVALIDARG;
    const std::string number = label.substr(0, label.size() - 1);
    char* end = nullptr;
    double fps = std::strtod(number.c_str(), &end);
    if (end == number.c_str() || *end != '\0')
        return KU_E_INVALIDARG;
    const bool interlaced = label.back() == 'i';
    if (interlaced)
        fps /= 2;
    if (!(fps > 0) || fps > 1000)
        return KU_E_INVALIDARG;

    _KuString dataRate, pixel;
    double mbps = 0;
    int32_t pixelType = 0;
    if (!SelectedLabel(list, u"EncoderDataRate", dataRate) || !LeadingNumber(Narrow(dataRate), mbps))
        return KU_E_INVALIDARG;
    if (!SelectedLabel(list, u"EncoderPixelType", pixel) || !WholeNumber(Narrow(pixel), pixelType))
        return KU_E_INVALIDARG;

    format.imageAttributes = MakeImageAttributes(width, height, static_cast<uint32_t>(pixelType));
    format.frameRate = fps;
    format.interlaceType = interlaced ? 1 : 0;
    format.pixelAspectRatio = aspect;
    format.bitRate = static_cast<int64_t>(std::llround(mbps * 1000000.0));
    return 0;
}

HRESULT KuvoXAVCEncoderImpl::FindTemplate(const std::vector<EncoderSettings>& templates,
                                          const VideoStreamFormat& format, int& index)
{
    const std::string wanted = FrameRateLabel(format.frameRate, format.interlaceType != 0);
    const int32_t width = format.imageAttributes ? format.imageAttributes->GetWidth() : -1;
    const int32_t height = format.imageAttributes ? format.imageAttributes->GetHeight() : -1;
    const int32_t pixelType = format.imageAttributes ? static_cast<int32_t>(format.imageAttributes->GetPixelType()) : -1;
    for (std::size_t t = 0; t < templates.size(); ++t) {
        if (!templates[t])
            continue;
        IParameterList& list = *templates[t];
        ParameterHandle w = list.FindParameter(u"VideoFrameWidth");
        ParameterHandle h = list.FindParameter(u"VideoFrameHeight");
        ParameterHandle r = list.FindParameter(u"EncoderFrameRate");
        if (!w || !h || !r)
            continue;
        int32_t tw = 0, th = 0;
        _KuString rate;
        list.GetIntValue(w, tw);
        list.GetIntValue(h, th);
        list.GetStringValue(r, rate);
        if (tw != width || th != height || Narrow(rate) != wanted)
            continue;
        if (m_mode != 0) {
            ParameterHandle d = list.FindParameter(u"EncoderDataRate");
            bool match = false;
            _KuString label;
            for (int32_t i = 0; d && ReadLabel(list, d, i, label); ++i) {
                double mbps = 0;
                if (LeadingNumber(Narrow(label), mbps) && std::llround(mbps * 1000000.0) == format.bitRate) {
                    match = true;
                    break;
                }
            }
            if (!match)
                continue;
        }
        ParameterHandle p = list.FindParameter(u"EncoderPixelType");
        if (!p)
            return KU_E_INVALIDARG;
        _KuString label;
        for (int32_t i = 0; ReadLabel(list, p, i, label); ++i) {
            int32_t type = 0;
            if (!WholeNumber(Narrow(label), type))
                return KU_E_INVALIDARG;
            if (type == pixelType) {
                list.SetIntValue(p, i);
                index = static_cast<int>(t);
                return 0;
            }
        }
        return KU_E_INVALIDARG;
    }
    index = -1;
    return KU_E_INVALIDARG;
}

HRESULT KuvoXAVCEncoderImpl::CheckSettings(const EncoderSettings& settings)
{
    VideoStreamFormat format;
    const HRESULT hr = GetVideoFormat(settings, format);
    if (hr >= 0 && GetXavcDataRateCode(settings) < 0)
        return KU_E_INVALIDARG;
    return hr;
}

namespace {

struct RateSpan
{
    int32_t first;
    int32_t last;
    uint64_t bitsPerSecond;
};

uint64_t RateOfCode(std::initializer_list<RateSpan> spans, int32_t code)
{
    for (const auto& s : spans)
        if (code >= s.first && code <= s.last)
            return s.bitsPerSecond;
    return 0;
}

} // namespace

uint64_t Kuvo_Intra_XAVC_Encoder::GetMaxBitRate(int32_t)
{
    return 0;
}

uint64_t Kuvo_LongGOP_XAVC_Encoder::GetMaxBitRate(int32_t code)
{
    return RateOfCode({{2802, 2802, 100000000}, {2804, 2805, 100000000}, {2906, 2907, 156000000},
                       {3002, 3002, 60000000}, {3004, 3005, 60000000}, {3106, 3107, 50000000},
                       {3400, 3402, 50000000}, {3404, 3407, 50000000}, {3200, 3202, 25000000},
                       {3204, 3205, 25000000}, {3300, 3302, 35000000}, {3304, 3307, 35000000}},
                      code);
}

uint64_t Kuvo_XAVCS_Encoder::GetMaxBitRate(int32_t code)
{
    return RateOfCode({{4002, 4002, 50000000}, {4004, 4007, 50000000}, {4106, 4107, 156000000},
                       {4306, 4307, 100000000}, {4602, 4602, 100000000}, {4604, 4605, 100000000},
                       {4402, 4402, 125000000}, {4404, 4405, 125000000}, {4506, 4507, 60000000}},
                      code);
}

// Pieces shared by the writers that turn a modified-DV-pack record into
// named parameters: number and angle texts, maker names, model-name slots,
// and a builder that adds typed entries under a group.
#pragma once

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sstream>
#include <string>

#include "core/KuNumberText.h"
#include "core/KuTimeText.h"
#include "model/H264Syntax.h"
#include "mxf/DvPackMetaSei.h"
#include "params/IParameterList.h"
#include "params/ParamBuilder.h"

namespace dvpack {

using namespace param_builder;


inline _KuString Widen(const std::string& text)
{
    return _KuString(std::u16string(text.begin(), text.end()));
}

// A number in a stream's default format (six significant digits).
inline std::string StreamText(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

inline _KuString AngleText(const float (&dms)[3], char hemisphere)
{
    const double seconds = std::floor(double(dms[2]) * 100 + 0.5) / 100;
    return Widen(StreamText(dms[0])) + u"\u00B0" + Widen(StreamText(dms[1])) + u"' " + Widen(StreamText(seconds)) +
           u"\" " + _KuString(1, char16_t(hemisphere));
}

inline const char16_t* MakerName(uint32_t code)
{
    switch (code) {
    case 0x0103: return u"Panasonic";
    case 0x0108: return u"Kuvo";
    case 0x1011: return u"Canon";
    case 0x1104: return u"JVC";
    default: return u"Unknown";
    }
}

// Up to four characters of a model-name slot, cut at the first zero byte.
inline std::string SlotText(uint32_t slot)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((slot >> shift) & 0xFF);
        if (c == 0)
            break;
        text.push_back(c);
    }
    return text;
}

class Builder
{
public:
    Builder(const std::shared_ptr<IParameterList>& list, group_param& parent) : m_list(list), m_parent(parent) {}

    void Flag(const char16_t* name, bool value, group_param* in = nullptr)
    {
        bool_param p(m_list, name);
        p.set_value(value);
        (in ? *in : m_parent).add(p);
    }
    void Int(const char16_t* name, int32_t value, group_param* in = nullptr)
    {
        int_param p(m_list, name);
        p.set_value(value);
        (in ? *in : m_parent).add(p);
    }
    void Double(const char16_t* name, double value, group_param* in = nullptr)
    {
        double_param p(m_list, name);
        p.set_value(value);
        (in ? *in : m_parent).add(p);
    }
    void Text(const char16_t* name, const _KuString& value, group_param* in = nullptr)
    {
        string_param p(m_list, name);
        p.set_value(value);
        (in ? *in : m_parent).add(p);
    }
    group_param Group(const char16_t* name)
    {
        group_param g(m_list, name);
        m_parent.add(g);
        return g;
    }

private:
    std::shared_ptr<IParameterList> m_list;
    group_param& m_parent;
};

} // namespace dvpack

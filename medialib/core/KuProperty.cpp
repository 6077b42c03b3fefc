#include "core/KuProperty.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "core/GuidText.h"
#include "params/ParamTypes.h"

namespace {

_KuString ascii(const std::string& text)
{
    return _KuString(text.begin(), text.end());
}

template <typename T>
_KuString decimal(T value)
{
    return ascii(std::to_string(value));
}

// "%.*g" at the given precision; "nan" and "inf" with a leading minus when
// the sign bit is set.
_KuString floating(double value, int precision)
{
    if (std::isnan(value))
        return ascii(std::signbit(value) ? "-nan" : "nan");
    if (std::isinf(value))
        return ascii(value < 0 ? "-inf" : "inf");
    char text[64];
    std::snprintf(text, sizeof text, "%.*g", precision, value);
    return ascii(text);
}

} // namespace

_KuString PropertyValueText(signed char value) { return decimal(static_cast<int>(value)); }
_KuString PropertyValueText(unsigned char value) { return decimal(static_cast<unsigned>(value)); }
_KuString PropertyValueText(short value) { return decimal(static_cast<int>(value)); }
_KuString PropertyValueText(unsigned short value) { return decimal(static_cast<unsigned>(value)); }
_KuString PropertyValueText(int value) { return decimal(value); }
_KuString PropertyValueText(unsigned int value) { return decimal(value); }
_KuString PropertyValueText(long value) { return decimal(value); }
_KuString PropertyValueText(unsigned long value) { return decimal(value); }
_KuString PropertyValueText(long long value) { return decimal(value); }
_KuString PropertyValueText(unsigned long long value) { return decimal(value); }
_KuString PropertyValueText(KuLong value) { return decimal(static_cast<int32_t>(value)); }
_KuString PropertyValueText(KuULong value) { return decimal(static_cast<uint32_t>(value)); }
_KuString PropertyValueText(float value) { return floating(value, 9); }
_KuString PropertyValueText(double value) { return floating(value, 17); }
_KuString PropertyValueText(bool value) { return value ? u"1" : u"0"; }
_KuString PropertyValueText(const _KuString& value) { return value; }
_KuString PropertyValueText(const GUID& value) { return GuidToString(value); }

bool KuProperty::operator==(const KuProperty& other) const
{
    if (!m_content || !other.m_content)
        return !m_content && !other.m_content;
    return m_content->equals(*other.m_content);
}


const double2& KuProperty::AsDouble2() const
{
    return As<double2>();
}

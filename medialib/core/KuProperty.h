// The library's value variant: one value of any type in a typed holder.
// A value keeps the type it was stored with; reading it as another type
// gives that type's default, never a conversion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

class KuPropertyMap;
struct double2;
class ParametricCurveSet;

// 32-bit signed and unsigned values stored apart from int and unsigned int
// (the "long" kinds of the stored documents, which are 32 bits wide).
enum class KuLong : int32_t {};
enum class KuULong : uint32_t {};

// Text and equality of the value types; a holder uses the overloads that
// its value type selects.
_KuString PropertyValueText(signed char value);
_KuString PropertyValueText(unsigned char value);
_KuString PropertyValueText(short value);
_KuString PropertyValueText(unsigned short value);
_KuString PropertyValueText(int value);
_KuString PropertyValueText(unsigned int value);
_KuString PropertyValueText(long value);
_KuString PropertyValueText(unsigned long value);
_KuString PropertyValueText(long long value);
_KuString PropertyValueText(unsigned long long value);
_KuString PropertyValueText(KuLong value);
_KuString PropertyValueText(KuULong value);
_KuString PropertyValueText(float value);
_KuString PropertyValueText(double value);
_KuString PropertyValueText(bool value);
_KuString PropertyValueText(const _KuString& value);
_KuString PropertyValueText(const GUID& value);
// Values without a text form (lists, maps, pointers, compound values).
template <typename T>
_KuString PropertyValueText(const T&)
{
    return _KuString();
}

template <typename T>
bool PropertyValueEquals(const T& a, const T& b)
{
    return a == b;
}
// Shared objects (curve sets) are equal when they are the same object.
template <typename T>
bool PropertyValueEquals(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b)
{
    return a.get() == b.get();
}

class KuProperty
{
public:
    class content
    {
    public:
        virtual ~content() = default;
        virtual const std::type_info& type() const = 0;
        virtual bool is_scalar() const = 0;
        virtual _KuString to_text() const = 0;
        virtual content* clone() const = 0;
        virtual bool equals(const content& other) const = 0;
    };

    template <typename T>
    class content_impl : public content
    {
    public:
        explicit content_impl(const T& v) : value(v) {}
        explicit content_impl(T&& v) : value(std::move(v)) {}
        const std::type_info& type() const override { return typeid(T); }
        bool is_scalar() const override { return std::is_arithmetic<T>::value || std::is_enum<T>::value; }
        _KuString to_text() const override { return PropertyValueText(value); }
        content* clone() const override { return new content_impl<T>(value); }
        bool equals(const content& other) const override
        {
            return other.type() == typeid(T) &&
                   PropertyValueEquals(value, static_cast<const content_impl<T>&>(other).value);
        }

        T value;
    };

    KuProperty() = default;
    template <typename T, typename = std::enable_if_t<!std::is_same<std::decay_t<T>, KuProperty>::value>>
    KuProperty(T&& value) : m_content(makeContent(std::forward<T>(value)))
    {
    }
    KuProperty(const KuProperty& other) : m_content(other.m_content ? other.m_content->clone() : nullptr) {}
    KuProperty(KuProperty&& other) noexcept = default;
    KuProperty& operator=(const KuProperty& other)
    {
        // The new holder is made before the old one goes.
        std::unique_ptr<content> copy(other.m_content ? other.m_content->clone() : nullptr);
        m_content = std::move(copy);
        return *this;
    }
    KuProperty& operator=(KuProperty&& other) noexcept = default;
    template <typename T, typename = std::enable_if_t<!std::is_same<std::decay_t<T>, KuProperty>::value>>
    KuProperty& operator=(T&& value)
    {
        std::unique_ptr<content> fresh = makeContent(std::forward<T>(value));
        m_content = std::move(fresh);
        return *this;
    }

    bool empty() const { return !m_content; }
    // typeid(void) for an empty property.
    const std::type_info& type() const { return m_content ? m_content->type() : typeid(void); }
    bool is_scalar() const { return m_content && m_content->is_scalar(); }
    _KuString to_text() const { return m_content ? m_content->to_text() : _KuString(); }
    const content* holder() const { return m_content.get(); }

    // The wide-character pointer kind: the characters are neither owned nor
    // copied, so they must outlive every property holding them.
    static KuProperty HoldPointer(const char16_t* text)
    {
        KuProperty property;
        property.m_content.reset(new content_impl<const char16_t*>(text));
        return property;
    }

    bool operator==(const KuProperty& other) const;
    bool operator!=(const KuProperty& other) const { return !(*this == other); }

    // The held value when its type is exactly T, else T's process-wide
    // default.
    template <typename T>
    const T& As() const
    {
        if (m_content && m_content->type() == typeid(T))
            return static_cast<const content_impl<T>*>(m_content.get())->value;
        return DefaultValue<T>();
    }
    template <typename T>
    static const T& DefaultValue()
    {
        static const T* value = new T(); // read-only and kept for the life of the process
        return *value;
    }

    const signed char& AsChar() const { return As<signed char>(); }
    const unsigned char& AsUChar() const { return As<unsigned char>(); }
    const short& AsShort() const { return As<short>(); }
    const unsigned short& AsUShort() const { return As<unsigned short>(); }
    const int& AsInt() const { return As<int>(); }
    const unsigned int& AsUInt() const { return As<unsigned int>(); }
    const KuLong& AsLong() const { return As<KuLong>(); }
    const KuULong& AsULong() const { return As<KuULong>(); }
    const float& AsFloat() const { return As<float>(); }
    const double& AsDouble() const { return As<double>(); }
    const int64_t& AsInt64() const { return As<int64_t>(); }
    const uint64_t& AsUInt64() const { return As<uint64_t>(); }
    const bool& AsBool() const { return As<bool>(); }
    const _KuString& AsString() const { return As<_KuString>(); }
    const GUID& AsGuid() const { return As<GUID>(); }
    const char16_t* const& AsWCharPtr() const { return As<const char16_t*>(); }
    const std::vector<uint32_t>& AsUIntList() const { return As<std::vector<uint32_t>>(); }
    const std::vector<int64_t>& AsInt64List() const { return As<std::vector<int64_t>>(); }
    const std::vector<uint64_t>& AsUInt64List() const { return As<std::vector<uint64_t>>(); }
    const std::vector<_KuString>& AsStringList() const { return As<std::vector<_KuString>>(); }
    const std::vector<KuPropertyMap>& AsPropertyMapList() const;
    const KuPropertyMap& AsPropertyMap() const;
    // (0, 0) unless the property holds a double2.
    const double2& AsDouble2() const;
    const std::shared_ptr<ParametricCurveSet>& AsCurveSet() const { return As<std::shared_ptr<ParametricCurveSet>>(); }

private:
    static _KuString textOf(const char16_t* text) { return text ? _KuString(text) : _KuString(); }

    template <typename T>
    static std::unique_ptr<content> makeContent(T&& value)
    {
        using V = std::decay_t<T>;
        if constexpr (std::is_same<V, const char16_t*>::value || std::is_same<V, char16_t*>::value) {
            // A text is held as a string; HoldPointer keeps the pointer itself.
            return std::unique_ptr<content>(new content_impl<_KuString>(textOf(value)));
        } else {
            return std::unique_ptr<content>(new content_impl<V>(std::forward<T>(value)));
        }
    }

    std::unique_ptr<content> m_content;
};

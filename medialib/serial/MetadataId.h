// Ids of metadata items that can be given and shown as text.
#pragma once

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

namespace kuvo {
namespace metadata {

class basic_id
{
public:
    virtual ~basic_id() = default;
    virtual void FromString(const _KuString& text) = 0;
    virtual _KuString ToString() const = 0;
};

template <typename T>
class basic_id_value : public basic_id
{
public:
    basic_id_value() : m_value() {}
    explicit basic_id_value(const T& value) : m_value(value) {}
    void SetValue(const T& value) { m_value = value; }
    const T& Value() const { return m_value; }

protected:
    T m_value;
};

// A GUID id, in the library's GUID text ("0f95b6a4-e0d1-4cb7-8745-c55c59f4a34e").
class guid_id : public basic_id_value<GUID>
{
public:
    explicit guid_id(const GUID& value) : basic_id_value<GUID>(value) {}
    // A text that is not a whole GUID text gives the zero GUID.
    explicit guid_id(const _KuString& text) : basic_id_value<GUID>(GUID{}) { guid_id::FromString(text); }
    void FromString(const _KuString& text) override;
    _KuString ToString() const override;
};

} // namespace metadata
} // namespace kuvo

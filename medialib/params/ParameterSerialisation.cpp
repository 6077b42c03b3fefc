// Parameters and parameter lists as property maps.
#include <limits>

#include "params/ParameterKinds.h"
#include "params/ParameterList.h"
#include "serial/ValueSerialisation.h"

namespace {

const KuProperty* Find(const KuPropertyMap& map, const char16_t* key)
{
    const auto at = map.find(key);
    return at == map.end() ? nullptr : &at->second;
}

void ReadString(const KuPropertyMap& map, const char16_t* key, _KuString& field)
{
    if (const KuProperty* p = Find(map, key))
        field = p->AsString();
}

template <typename R>
void ReadRange(const KuPropertyMap& map, const char16_t* key, R& range)
{
    DeserializeValueField(range, map, key);
}

template <typename R, std::size_t N>
void WriteRanges(KuPropertyMap& map, const char16_t* key, const R (&ranges)[N])
{
    std::vector<KuPropertyMap> list(N);
    for (std::size_t i = 0; i < N; ++i)
        SerializeValue(ranges[i], list[i]);
    map.AddPropertyMapList(key, std::move(list));
}

template <typename R, std::size_t N>
void ReadRanges(const KuPropertyMap& map, const char16_t* key, R (&ranges)[N])
{
    const KuProperty* p = Find(map, key);
    if (!p)
        return;
    const std::vector<KuPropertyMap>& list = p->AsPropertyMapList();
    for (std::size_t i = 0; i < N && i < list.size(); ++i)
        DeserializeValue(ranges[i], list[i]);
}

const char16_t kValue[] = u"m_value";

} // namespace

// ---- values

void WriteParameterValue(KuPropertyMap& map, bool value) { map[kValue] = value; }
void WriteParameterValue(KuPropertyMap& map, int32_t value) { map[kValue] = int(value); }
void WriteParameterValue(KuPropertyMap& map, int64_t value) { map[kValue] = value; }
void WriteParameterValue(KuPropertyMap& map, double value) { map[kValue] = value; }
void WriteParameterValue(KuPropertyMap& map, const _KuString& value) { map[kValue] = value; }
void WriteParameterValue(KuPropertyMap& map, const double2& value) { SerializeValueField(value, map, kValue); }
void WriteParameterValue(KuPropertyMap& map, const double3& value) { SerializeValueField(value, map, kValue); }
void WriteParameterValue(KuPropertyMap& map, const doubleRGB& value) { SerializeValueField(value, map, kValue); }
void WriteParameterValue(KuPropertyMap& map, const doubleRGBA& value) { SerializeValueField(value, map, kValue); }
void WriteParameterValue(KuPropertyMap& map, const int2& value) { SerializeValueField(value, map, kValue); }
void WriteParameterValue(KuPropertyMap& map, const int3& value) { SerializeValueField(value, map, kValue); }

void WriteParameterValue(KuPropertyMap& map, const std::shared_ptr<ParametricCurveSet>& value)
{
    if (value)
        map[kValue] = value->ObjectId();
}

void ReadParameterValue(const KuPropertyMap& map, bool& value)
{
    if (const KuProperty* p = Find(map, kValue))
        value = p->AsBool();
}

void ReadParameterValue(const KuPropertyMap& map, int32_t& value)
{
    if (const KuProperty* p = Find(map, kValue))
        value = p->AsInt();
}

void ReadParameterValue(const KuPropertyMap& map, int64_t& value)
{
    if (const KuProperty* p = Find(map, kValue))
        value = p->AsInt64();
}

void ReadParameterValue(const KuPropertyMap& map, double& value)
{
    if (const KuProperty* p = Find(map, kValue))
        value = p->AsDouble();
}

void ReadParameterValue(const KuPropertyMap& map, _KuString& value)
{
    ReadString(map, kValue, value);
}

void ReadParameterValue(const KuPropertyMap& map, double2& value) { DeserializeValueField(value, map, kValue); }
void ReadParameterValue(const KuPropertyMap& map, double3& value) { DeserializeValueField(value, map, kValue); }
void ReadParameterValue(const KuPropertyMap& map, doubleRGB& value) { DeserializeValueField(value, map, kValue); }
void ReadParameterValue(const KuPropertyMap& map, doubleRGBA& value) { DeserializeValueField(value, map, kValue); }
void ReadParameterValue(const KuPropertyMap& map, int2& value) { DeserializeValueField(value, map, kValue); }
void ReadParameterValue(const KuPropertyMap& map, int3& value) { DeserializeValueField(value, map, kValue); }

void CollectParameterValue(KuSerializeContext& context, const std::shared_ptr<ParametricCurveSet>& value)
{
    context.Add(value);
}

void ResolveParameterValue(const KuPropertyMap& map, KuSerializeContext& context,
                           std::shared_ptr<ParametricCurveSet>& value)
{
    // A saved curve set replaces the one of creation; without one the
    // creation's set stays.
    if (auto set = context.FindObjectAt<ParametricCurveSet>(map, kValue))
        value = set;
}

// ---- the base

void Parameter::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Serialize(map, context);
    map[u"m_id"] = m_id;
    map[u"m_label"] = m_label;
    map[u"m_description"] = m_description;
    map[u"m_hint"] = m_hint;
    map[u"m_parent"] = m_parent;
    map[u"m_localizationid"] = m_localizationid;
    map[u"m_units"] = m_units;
    map[u"m_linkedparameterlabel"] = m_linkedparameterlabel;
    map[u"m_linkedparametertype"] = m_linkedparametertype;
    map[u"m_uflags"] = static_cast<unsigned int>(m_uflags);
}

void Parameter::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Deserialize(map, context);
    context.RegisterObject(ObjectId(), shared_from_this());
    ReadString(map, u"m_id", m_id);
    ReadString(map, u"m_label", m_label);
    ReadString(map, u"m_description", m_description);
    ReadString(map, u"m_hint", m_hint);
    ReadString(map, u"m_parent", m_parent);
    ReadString(map, u"m_localizationid", m_localizationid);
    ReadString(map, u"m_units", m_units);
    ReadString(map, u"m_linkedparameterlabel", m_linkedparameterlabel);
    ReadString(map, u"m_linkedparametertype", m_linkedparametertype);
    if (const KuProperty* p = Find(map, u"m_uflags"))
        m_uflags = p->AsUInt();
}

void Parameter::AfterLoad(const KuPropertyMap&, KuSerializeContext&)
{
    if (auto* list = dynamic_cast<ParameterList*>(m_list))
        list->NotifyParameter(this, ParameterListNotification::kParameterChanged, ParameterListNotification::kRestored);
}

// ---- the kinds

#define KU_PLAIN_SERIALISATION(Name, Base)                                                                           \
    void Name::Serialize(KuPropertyMap& map, KuSerializeContext& context) { Base::Serialize(map, context); }          \
    void Name::Deserialize(const KuPropertyMap& map, KuSerializeContext& context) { Base::Deserialize(map, context); }
KU_PLAIN_SERIALISATION(ParameterBoolean, ParameterNoInterpolation)
KU_PLAIN_SERIALISATION(ParameterColor, ParameterAnimatable)
KU_PLAIN_SERIALISATION(ParameterColorA, ParameterAnimatable)
#undef KU_PLAIN_SERIALISATION

void ParameterAction::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    Parameter::Serialize(map, context);
    map[u"type"] = _KuString(u"Parameter"); // loads back as a plain parameter
}

void ParameterAction::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    Parameter::Deserialize(map, context);
}

void ParameterChoice::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    ParameterNoInterpolation::Serialize(map, context);
    if (m_choices.empty())
        return;
    std::vector<KuPropertyMap> choices;
    for (const ChoiceEntry& choice : m_choices) {
        KuPropertyMap entry;
        entry[u"label"] = choice.label;
        entry[u"value"] = int(choice.value);
        choices.push_back(std::move(entry));
    }
    map.AddPropertyMapList(u"m_choices", std::move(choices));
}

void ParameterChoice::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    ParameterNoInterpolation::Deserialize(map, context);
    m_choices.clear();
    if (const KuProperty* p = Find(map, u"m_choices"))
        for (const KuPropertyMap& entry : p->AsPropertyMapList()) {
            ChoiceEntry choice;
            ReadString(entry, u"label", choice.label);
            if (const KuProperty* v = Find(entry, u"value"))
                choice.value = v->AsInt();
            m_choices.push_back(choice);
        }
}

void ParameterDouble::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    ParameterWithRate::Serialize(map, context);
    SerializeValueField(m_range, map, u"m_range");
    SerializeValueField(m_displayrange, map, u"m_displayrange");
    map[u"m_flags"] = static_cast<unsigned int>(m_flags);
}

void ParameterDouble::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    ParameterWithRate::Deserialize(map, context);
    ReadRange(map, u"m_range", m_range);
    ReadRange(map, u"m_displayrange", m_displayrange);
    if (const KuProperty* p = Find(map, u"m_flags"))
        m_flags = p->AsUInt();
}

#define KU_RANGE_ARRAY_SERIALISATION(Name, Base)                                                                     \
    void Name::Serialize(KuPropertyMap& map, KuSerializeContext& context)                                            \
    {                                                                                                                \
        Base::Serialize(map, context);                                                                               \
        WriteRanges(map, u"m_range", m_range);                                                                       \
        WriteRanges(map, u"m_displayrange", m_displayrange);                                                         \
    }                                                                                                                \
    void Name::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)                                    \
    {                                                                                                                \
        Base::Deserialize(map, context);                                                                             \
        ReadRanges(map, u"m_range", m_range);                                                                        \
        ReadRanges(map, u"m_displayrange", m_displayrange);                                                          \
    }
KU_RANGE_ARRAY_SERIALISATION(ParameterDouble2, ParameterWithRate)
KU_RANGE_ARRAY_SERIALISATION(ParameterDouble3, ParameterWithRate)
KU_RANGE_ARRAY_SERIALISATION(ParameterInt2, ParameterNoInterpolation)
KU_RANGE_ARRAY_SERIALISATION(ParameterInt3, ParameterNoInterpolation)
#undef KU_RANGE_ARRAY_SERIALISATION

#define KU_SCALAR_RANGE_SERIALISATION(Name, Base)                                                                    \
    void Name::Serialize(KuPropertyMap& map, KuSerializeContext& context)                                            \
    {                                                                                                                \
        Base::Serialize(map, context);                                                                               \
        SerializeValueField(m_range, map, u"m_range");                                                               \
        SerializeValueField(m_displayrange, map, u"m_displayrange");                                                 \
    }                                                                                                                \
    void Name::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)                                    \
    {                                                                                                                \
        Base::Deserialize(map, context);                                                                             \
        ReadRange(map, u"m_range", m_range);                                                                         \
        ReadRange(map, u"m_displayrange", m_displayrange);                                                           \
    }
KU_SCALAR_RANGE_SERIALISATION(ParameterInt, ParameterNoInterpolation)
KU_SCALAR_RANGE_SERIALISATION(ParameterInt64, ParameterNoInterpolation)
#undef KU_SCALAR_RANGE_SERIALISATION

void ParameterGroup::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    Parameter::Serialize(map, context);
    map[u"m_ignored"] = m_ignored;
}

void ParameterGroup::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    Parameter::Deserialize(map, context);
    if (const KuProperty* p = Find(map, u"m_ignored"))
        m_ignored = p->AsBool();
}

void ParameterPage::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    Parameter::Serialize(map, context);
    map[u"m_children"] = m_children;
}

void ParameterPage::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    Parameter::Deserialize(map, context);
    if (const KuProperty* p = Find(map, u"m_children"))
        m_children = p->AsStringList();
}

void ParameterParametric::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    ParameterAnimatable::Serialize(map, context);
    map[u"m_dimension"] = int(m_dimension);
}

void ParameterParametric::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    ParameterAnimatable::Deserialize(map, context);
    if (const KuProperty* p = Find(map, u"m_dimension"))
        m_dimension = p->AsInt();
}

void ParameterString::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    ParameterNoInterpolation::Serialize(map, context);
    map[u"m_subtype"] = int(m_subtype);
}

void ParameterString::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    ParameterNoInterpolation::Deserialize(map, context);
    if (const KuProperty* p = Find(map, u"m_subtype"))
        m_subtype = p->AsInt();
}

// ---- lists

void ParameterList::CollectChildren(KuSerializeContext& context)
{
    context.AddRange(m_parameters);
}

void ParameterList::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Serialize(map, context);
    if (m_parameters.empty())
        return;
    std::vector<uint64_t> ids;
    for (const auto& parameter : m_parameters)
        if (parameter)
            ids.push_back(parameter->ObjectId());
    map.AddUInt64List(u"m_parameters", std::move(ids));
}

void ParameterList::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Deserialize(map, context);
    context.RegisterObject(ObjectId(), std::static_pointer_cast<KuSerializable>(shared_from_this()));
}

void ParameterList::ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context)
{
    m_parameters.clear();
    const KuProperty* p = Find(map, u"m_parameters");
    if (!p)
        return;
    const std::vector<uint64_t>& ids = p->AsUInt64List();
    m_parameters.reserve(ids.size());
    for (uint64_t id : ids) {
        if (auto parameter = std::dynamic_pointer_cast<Parameter>(context.FindObject(id)))
            m_parameters.push_back(parameter);
        else
            context.NoteUnresolved();
    }
}

void ParameterList::AfterLoad(const KuPropertyMap&, KuSerializeContext&)
{
    for (const auto& parameter : m_parameters)
        parameter->m_list = this;
}

// ---- creation by type name

namespace {

// The state an object is created in for loading, where it differs from
// creation by name: what a map lacks keeps these values.
void PrepareForLoad(KuSerializable&) {}
void PrepareForLoad(ParameterInt64& parameter)
{
    parameter.m_range = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    parameter.m_displayrange = {0, 100};
}

template <typename T>
std::shared_ptr<KuSerializable> Make(const KuPropertyMap& map, KuSerializeContext& context)
{
    auto object = std::make_shared<T>();
    PrepareForLoad(*object);
    object->Deserialize(map, context);
    return std::static_pointer_cast<KuSerializable>(object);
}

} // namespace

std::shared_ptr<KuSerializable> CreateParameterByTypeName(const KuPropertyMap& map, KuSerializeContext& context)
{
    const KuProperty* type = Find(map, u"type");
    if (!type)
        return nullptr;
    using Maker = std::shared_ptr<KuSerializable> (*)(const KuPropertyMap&, KuSerializeContext&);
    static const struct {
        const char16_t* name;
        Maker make;
    } makers[] = {
        {u"Parameter", Make<Parameter>},
        {u"ParameterBoolean", Make<ParameterBoolean>},
        {u"ParameterChoice", Make<ParameterChoice>},
        {u"ParameterColor", Make<ParameterColor>},
        {u"ParameterColorA", Make<ParameterColorA>},
        {u"ParameterDouble", Make<ParameterDouble>},
        {u"ParameterDouble2", Make<ParameterDouble2>},
        {u"ParameterDouble3", Make<ParameterDouble3>},
        {u"ParameterGroup", Make<ParameterGroup>},
        {u"ParameterInt", Make<ParameterInt>},
        {u"ParameterInt2", Make<ParameterInt2>},
        {u"ParameterInt3", Make<ParameterInt3>},
        {u"ParameterInt64", Make<ParameterInt64>},
        {u"ParameterPage", Make<ParameterPage>},
        {u"ParameterParametric", Make<ParameterParametric>},
        {u"ParameterString", Make<ParameterString>},
        {u"ParameterList", Make<ParameterList>},
    };
    const _KuString& name = type->AsString();
    for (const auto& m : makers)
        if (name == m.name)
            return m.make(map, context);
    return nullptr;
}

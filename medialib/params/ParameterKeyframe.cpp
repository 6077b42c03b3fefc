#include "params/ParameterKeyframe.h"

#include "params/ParameterKeyframeList.h"
#include "params/ParametricCurve.h"
#include "serial/IEvaluator.h"
#include "serial/KuSerializeContext.h"
#include "serial/ValueSerialisation.h"

namespace {

const char16_t kData[] = u"m_data";

const KuProperty* Find(const KuPropertyMap& map, const char16_t* key)
{
    const auto at = map.find(key);
    return at == map.end() ? nullptr : &at->second;
}

KuPropertyMap ChannelMap(const KeyframeComponent& c)
{
    KuPropertyMap map;
    map[u"value"] = c.value;
    map[u"d_prev_time"] = c.d_prev_time;
    map[u"d_prev_value"] = c.d_prev_value;
    map[u"d_next_time"] = c.d_next_time;
    map[u"d_next_value"] = c.d_next_value;
    return map;
}

void ReadChannel(const KuPropertyMap& map, KeyframeComponent& c)
{
    if (const KuProperty* p = Find(map, u"value"))
        c.value = p->AsDouble();
    if (const KuProperty* p = Find(map, u"d_prev_time"))
        c.d_prev_time = p->AsInt64();
    if (const KuProperty* p = Find(map, u"d_prev_value"))
        c.d_prev_value = p->AsDouble();
    if (const KuProperty* p = Find(map, u"d_next_time"))
        c.d_next_time = p->AsInt64();
    if (const KuProperty* p = Find(map, u"d_next_value"))
        c.d_next_value = p->AsDouble();
}

template <std::size_t N>
void WriteChannels(KuPropertyMap& map, const std::array<KeyframeComponent, N>& channels)
{
    std::vector<KuPropertyMap> list;
    for (const auto& c : channels)
        list.push_back(ChannelMap(c));
    map.AddPropertyMapList(kData, std::move(list));
}

template <std::size_t N>
void ReadChannels(const KuPropertyMap& map, std::array<KeyframeComponent, N>& channels)
{
    const KuProperty* p = Find(map, kData);
    if (!p)
        return;
    const std::vector<KuPropertyMap>& list = p->AsPropertyMapList();
    for (std::size_t i = 0; i < N && i < list.size(); ++i)
        ReadChannel(list[i], channels[i]);
}

template <typename T, typename F>
void ReadNested(const KuPropertyMap& map, T& value, F read)
{
    if (const KuProperty* p = Find(map, kData))
        read(value, p->AsPropertyMap());
}

template <typename T>
std::shared_ptr<T> Resolve(const KuPropertyMap& map, const char16_t* key, KuSerializeContext& context)
{
    const KuProperty* p = Find(map, key);
    if (!p)
        return nullptr;
    auto object = std::dynamic_pointer_cast<T>(context.FindObject(p->AsUInt64()));
    if (!object)
        context.NoteUnresolved();
    return object;
}

} // namespace

void SerializeKeyframeData(KuPropertyMap& map, bool value) { map[kData] = value; }
void SerializeKeyframeData(KuPropertyMap& map, int32_t value) { map[kData] = int(value); }
void SerializeKeyframeData(KuPropertyMap& map, int64_t value) { map[kData] = value; }
void SerializeKeyframeData(KuPropertyMap& map, const _KuString& value) { map[kData] = value; }
void SerializeKeyframeData(KuPropertyMap& map, const int2& value) { SerializeValueField(value, map, kData); }
void SerializeKeyframeData(KuPropertyMap& map, const int3& value) { SerializeValueField(value, map, kData); }
void SerializeKeyframeData(KuPropertyMap& map, const KeyframeComponent& value) { map.SetMap(kData, ChannelMap(value)); }
void SerializeKeyframeData(KuPropertyMap& map, const std::array<KeyframeComponent, 2>& value) { WriteChannels(map, value); }
void SerializeKeyframeData(KuPropertyMap& map, const std::array<KeyframeComponent, 3>& value) { WriteChannels(map, value); }
void SerializeKeyframeData(KuPropertyMap& map, const doubleRGB& value) { SerializeValueField(value, map, kData); }
void SerializeKeyframeData(KuPropertyMap& map, const doubleRGBA& value) { SerializeValueField(value, map, kData); }

void SerializeKeyframeData(KuPropertyMap& map, const std::shared_ptr<ParametricCurveSet>& value)
{
    if (value)
        map[kData] = value->ObjectId();
}

void DeserializeKeyframeData(const KuPropertyMap& map, bool& value)
{
    if (const KuProperty* p = Find(map, kData))
        value = p->AsBool();
}

void DeserializeKeyframeData(const KuPropertyMap& map, int32_t& value)
{
    if (const KuProperty* p = Find(map, kData))
        value = p->AsInt();
}

void DeserializeKeyframeData(const KuPropertyMap& map, int64_t& value)
{
    if (const KuProperty* p = Find(map, kData))
        value = p->AsInt64();
}

void DeserializeKeyframeData(const KuPropertyMap& map, _KuString& value)
{
    if (const KuProperty* p = Find(map, kData))
        value = p->AsString();
}

void DeserializeKeyframeData(const KuPropertyMap& map, int2& value) { DeserializeValueField(value, map, kData); }
void DeserializeKeyframeData(const KuPropertyMap& map, int3& value) { DeserializeValueField(value, map, kData); }
void DeserializeKeyframeData(const KuPropertyMap& map, KeyframeComponent& value)
{
    ReadNested(map, value, [](KeyframeComponent& c, const KuPropertyMap& m) { ReadChannel(m, c); });
}
void DeserializeKeyframeData(const KuPropertyMap& map, std::array<KeyframeComponent, 2>& value) { ReadChannels(map, value); }
void DeserializeKeyframeData(const KuPropertyMap& map, std::array<KeyframeComponent, 3>& value) { ReadChannels(map, value); }
void DeserializeKeyframeData(const KuPropertyMap& map, doubleRGB& value) { DeserializeValueField(value, map, kData); }
void DeserializeKeyframeData(const KuPropertyMap& map, doubleRGBA& value) { DeserializeValueField(value, map, kData); }

void ParameterKeyframe::CollectChildren(KuSerializeContext& context)
{
    context.Add(std::dynamic_pointer_cast<KuSerializable>(m_evaluator));
}

void ParameterKeyframe::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Serialize(map, context);
    map[u"m_ntTime"] = m_ntTime;
    map[u"m_id"] = int(m_id);
    map[u"m_type"] = int(m_type);
    // The linear evaluator has no id and is not saved.
    if (auto evaluator = std::dynamic_pointer_cast<KuSerializable>(m_evaluator))
        map[u"m_evaluator"] = evaluator->ObjectId();
}

void ParameterKeyframe::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Deserialize(map, context);
    context.RegisterObject(ObjectId(), shared_from_this());
    if (const KuProperty* p = Find(map, u"m_ntTime"))
        m_ntTime = p->AsInt64();
    if (const KuProperty* p = Find(map, u"m_id"))
        m_id = p->AsInt();
    if (const KuProperty* p = Find(map, u"m_type"))
        m_type = p->AsInt();
}

void ParameterKeyframe::ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context)
{
    m_evaluator = Resolve<IEvaluator>(map, u"m_evaluator", context);
}

void ParameterKeyframeParametric::CollectChildren(KuSerializeContext& context)
{
    ParameterKeyframe::CollectChildren(context);
    context.Add(m_data);
}

void ParameterKeyframeParametric::ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context)
{
    ParameterKeyframe::ResolveReferences(map, context);
    m_data = Resolve<ParametricCurveSet>(map, kData, context);
}

namespace {

template <typename T>
std::shared_ptr<KuSerializable> Make(const KuPropertyMap& map, KuSerializeContext& context)
{
    auto object = std::make_shared<T>();
    object->Deserialize(map, context);
    return object;
}

} // namespace

std::shared_ptr<KuSerializable> CreateKeyframeObject(const KuPropertyMap& map, KuSerializeContext& context)
{
    const KuProperty* type = Find(map, u"type");
    if (!type)
        return nullptr;
    using Maker = std::shared_ptr<KuSerializable> (*)(const KuPropertyMap&, KuSerializeContext&);
    static const struct {
        const char16_t* name;
        Maker make;
    } makers[] = {
        {u"ParameterKeyframe", Make<ParameterKeyframe>},
        {u"ParameterKeyframeList", Make<ParameterKeyframeList>},
        {u"ParameterKeyframeBoolean", Make<ParameterKeyframeBoolean>},
        {u"ParameterKeyframeListBoolean", Make<ParameterKeyframeListBoolean>},
        {u"ParameterKeyframeInt", Make<ParameterKeyframeInt>},
        {u"ParameterKeyframeListChoice", Make<ParameterKeyframeListChoice>},
        {u"ParameterKeyframeListInt", Make<ParameterKeyframeListInt>},
        {u"ParameterKeyframeInt64", Make<ParameterKeyframeInt64>},
        {u"ParameterKeyframeListInt64", Make<ParameterKeyframeListInt64>},
        {u"ParameterKeyframeInt2", Make<ParameterKeyframeInt2>},
        {u"ParameterKeyframeListInt2", Make<ParameterKeyframeListInt2>},
        {u"ParameterKeyframeInt3", Make<ParameterKeyframeInt3>},
        {u"ParameterKeyframeListInt3", Make<ParameterKeyframeListInt3>},
        {u"ParameterKeyframeString", Make<ParameterKeyframeString>},
        {u"ParameterKeyframeListString", Make<ParameterKeyframeListString>},
        {u"ParameterKeyframeDouble", Make<ParameterKeyframeDouble>},
        {u"ParameterKeyframeListDouble", Make<ParameterKeyframeListDouble>},
        {u"ParameterKeyframeDouble2", Make<ParameterKeyframeDouble2>},
        {u"ParameterKeyframeListDouble2", Make<ParameterKeyframeListDouble2>},
        {u"ParameterKeyframeDouble3", Make<ParameterKeyframeDouble3>},
        {u"ParameterKeyframeListDouble3", Make<ParameterKeyframeListDouble3>},
        {u"ParameterKeyframeDoubleRGB", Make<ParameterKeyframeDoubleRGB>},
        {u"ParameterKeyframeListDoubleRGB", Make<ParameterKeyframeListDoubleRGB>},
        {u"ParameterKeyframeDoubleRGBA", Make<ParameterKeyframeDoubleRGBA>},
        {u"ParameterKeyframeListDoubleRGBA", Make<ParameterKeyframeListDoubleRGBA>},
        {u"ParameterKeyframeParametric", Make<ParameterKeyframeParametric>},
        {u"ParameterKeyframeListParametric", Make<ParameterKeyframeListParametric>},
    };
    const _KuString& name = type->AsString();
    for (const auto& m : makers)
        if (name == m.name)
            return m.make(map, context);
    return nullptr;
}

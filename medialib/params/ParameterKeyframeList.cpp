#include "params/ParameterKeyframeList.h"

#include "serial/KuSerializeContext.h"

#include <algorithm>

#include "serial/KeyframeInterpolation.h"

namespace {
constexpr double kUnitsPerSecond = 10000000.0;
}

ParameterKeyframeList::~ParameterKeyframeList() = default;

std::shared_ptr<ParameterKeyframe> ParameterKeyframeList::GetKeyframe(int32_t index) const
{
    if (index < 0 || index >= GetKeyframeCount())
        return nullptr;
    return m_keyframes[std::size_t(index)];
}

HRESULT ParameterKeyframeList::FindKeyframe(int64_t time, int32_t direction, int32_t* index) const
{
    const int32_t count = GetKeyframeCount();
    if (direction == 0) {
        for (int32_t i = 0; i < count; ++i) {
            if (m_keyframes[std::size_t(i)]->m_ntTime == time) {
                *index = i;
                return KU_S_OK;
            }
        }
    } else if (direction > 0) {
        for (int32_t i = 0; i < count; ++i) {
            if (m_keyframes[std::size_t(i)]->m_ntTime > time) {
                *index = i;
                return KU_S_OK;
            }
        }
    } else {
        for (int32_t i = count - 1; i >= 0; --i) {
            if (m_keyframes[std::size_t(i)]->m_ntTime < time) {
                *index = i;
                return KU_S_OK;
            }
        }
    }
    return KU_E_NOT_PRESENT;
}

int32_t ParameterKeyframeList::FindKeyframeById(int32_t id) const
{
    for (int32_t i = 0; i < GetKeyframeCount(); ++i) {
        if (m_keyframes[std::size_t(i)]->m_id == id)
            return i;
    }
    return -1;
}

void ParameterKeyframeList::FindSurroundingKeyframes(int64_t time, std::shared_ptr<ParameterKeyframe>& previous,
                                                     std::shared_ptr<ParameterKeyframe>& next, double* fraction) const
{
    previous.reset();
    next.reset();
    if (fraction)
        *fraction = 0.0;
    if (m_keyframes.empty())
        return;
    previous = m_keyframes.front();
    if (previous->m_ntTime >= time)
        return;
    for (std::size_t i = 1; i < m_keyframes.size(); ++i) {
        const auto& k = m_keyframes[i];
        if (k->m_ntTime <= time) {
            previous = k;
            continue;
        }
        next = k;
        if (fraction) {
            const double f = static_cast<double>(time - previous->m_ntTime) /
                             static_cast<double>(next->m_ntTime - previous->m_ntTime);
            *fraction = std::min(1.0, std::max(0.0, f));
        }
        return;
    }
}

void ParameterKeyframeList::InsertKeyframe(const std::shared_ptr<ParameterKeyframe>& keyframe)
{
    m_keyframes.insert(m_keyframes.begin() + FindInsertIndex(keyframe->m_ntTime), keyframe);
}

int32_t ParameterKeyframeList::FindInsertIndex(int64_t time) const
{
    const auto at = std::find_if(m_keyframes.begin(), m_keyframes.end(),
                                 [&](const auto& k) { return k->m_ntTime >= time; });
    return int32_t(at - m_keyframes.begin());
}

std::shared_ptr<ParameterKeyframe> ParameterKeyframeList::FindKeyframeAtOrAfter(int64_t time) const
{
    return GetKeyframe(FindInsertIndex(time));
}

void ParameterKeyframeList::RemoveKeyframeAt(int32_t index)
{
    if (index >= 0 && index < GetKeyframeCount())
        m_keyframes.erase(m_keyframes.begin() + index);
}

void ParameterKeyframeList::MoveKeyframeAt(int32_t index, int64_t time)
{
    if (index < 0 || index >= GetKeyframeCount())
        return;
    auto keyframe = m_keyframes[std::size_t(index)];
    m_keyframes.erase(m_keyframes.begin() + index);
    keyframe->m_ntTime = time;
    InsertKeyframe(keyframe);
}

void ParameterKeyframeList::RemoveKeyframesOutside(int64_t start, int64_t end)
{
    for (int32_t i = GetKeyframeCount() - 1; i >= 0; --i) {
        const int64_t t = m_keyframes[std::size_t(i)]->m_ntTime;
        if (t < start || t > end)
            m_keyframes.erase(m_keyframes.begin() + i);
    }
}

void ParameterKeyframeList::ShiftKeyframes(int64_t offset)
{
    for (const auto& keyframe : m_keyframes)
        keyframe->m_ntTime += offset;
}

void ParameterKeyframeList::CollectChildren(KuSerializeContext& context)
{
    context.AddRange(m_keyframes);
}

void ParameterKeyframeList::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Serialize(map, context);
    if (!m_keyframes.empty()) {
        std::vector<uint64_t> ids;
        ids.reserve(m_keyframes.size());
        for (const auto& keyframe : m_keyframes)
            ids.push_back(keyframe->ObjectId());
        map.AddUInt64List(u"m_keyframes", std::move(ids));
    }
    map[u"m_idafter"] = int(m_idafter);
}

void ParameterKeyframeList::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Deserialize(map, context);
    context.RegisterObject(ObjectId(), shared_from_this());
    const auto at = map.find(u"m_idafter");
    if (at != map.end())
        m_idafter = at->second.AsInt();
}

void ParameterKeyframeList::ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context)
{
    m_keyframes.clear();
    const auto at = map.find(u"m_keyframes");
    if (at == map.end())
        return;
    for (uint64_t id : at->second.AsUInt64List()) {
        if (auto keyframe = std::dynamic_pointer_cast<ParameterKeyframe>(context.FindObject(id)))
            m_keyframes.push_back(keyframe);
        else
            context.NoteUnresolved();
    }
}

HRESULT ParameterKeyframeList::RemoveKeyframe(int64_t time)
{
    int32_t index = 0;
    if (FindKeyframe(time, 0, &index) != KU_S_OK)
        return KU_E_NOT_PRESENT;
    m_keyframes.erase(m_keyframes.begin() + index);
    return KU_S_OK;
}

void ParameterKeyframeList::MoveKeyframe(int32_t id, int64_t time)
{
    const int32_t index = FindKeyframeById(id);
    if (index < 0)
        return;
    auto keyframe = m_keyframes[std::size_t(index)];
    m_keyframes.erase(m_keyframes.begin() + index);
    keyframe->m_ntTime = time;
    InsertKeyframe(keyframe);
}

int64_t ParameterKeyframeList::GetKeyframeTime(int32_t index) const
{
    const auto k = GetKeyframe(index);
    return k ? k->m_ntTime : 0;
}

int32_t ParameterKeyframeList::GetKeyframeId(int32_t index) const
{
    const auto k = GetKeyframe(index);
    return k ? k->m_id : 0;
}

int32_t ParameterKeyframeList::GetKeyframeInterpolation(int32_t index) const
{
    const auto k = GetKeyframe(index);
    return k ? k->m_type : 0;
}

void ParameterKeyframeList::SetKeyframeInterpolation(int32_t index, int32_t kind)
{
    if (const auto k = GetKeyframe(index))
        k->m_type = kind;
}

std::shared_ptr<IEvaluator> ParameterKeyframeList::GetKeyframeEvaluator(int32_t index) const
{
    const auto k = GetKeyframe(index);
    return k ? k->GetEvaluator() : nullptr;
}

void ParameterKeyframeList::SetKeyframeEvaluator(int32_t index, std::shared_ptr<IEvaluator> evaluator)
{
    if (const auto k = GetKeyframe(index)) {
        k->m_evaluator = std::move(evaluator);
        k->m_type = kInterpolationEvaluator;
    }
}

// ---- lists of real components ----

namespace {

// Channel c of a value type.
double& channelOf(double& v, int) { return v; }
double& channelOf(double2& v, int c) { return c == 0 ? v.x : v.y; }
double& channelOf(double3& v, int c) { return c == 0 ? v.x : c == 1 ? v.y : v.z; }
double& channelOf(doubleRGB& v, int c) { return c == 0 ? v.r : c == 1 ? v.g : v.b; }
double& channelOf(doubleRGBA& v, int c) { return c == 0 ? v.r : c == 1 ? v.g : c == 2 ? v.b : v.a; }

// Every channel 0 (a colour's alpha included).
template <typename T, typename K>
T zeroOf()
{
    T v{};
    for (int c = 0; c < K::kChannels; ++c)
        channelOf(v, c) = 0.0;
    return v;
}

// The Hermite slopes of a segment for channel c: from the handles of the
// double kinds unless the kind is 1 to 6; 1 and 1 otherwise.
template <typename K>
void segmentSlopes(K& k0, K& k1, int c, double& m0, double& m1)
{
    m0 = m1 = 1.0;
    const int32_t kind = k0.m_type;
    if (kind >= kInterpolationLinear && kind <= kInterpolationSmooth)
        return;
    const KeyframeComponent* a = k0.Component(c);
    const KeyframeComponent* b = k1.Component(c);
    if (!a || !b)
        return; // colours have no handles
    m0 = HandleSlope(a->d_next_value, a->d_next_time);
    m1 = HandleSlope(b->d_prev_value, b->d_prev_time);
}

} // namespace

template <typename T, typename K>
void ParameterKeyframeListChannels<T, K>::InterpolateKeyframes(double fraction,
                                                               const std::shared_ptr<ParameterKeyframe>& previous,
                                                               const std::shared_ptr<ParameterKeyframe>& next,
                                                               const T&, const T&, T* out) const
{
    auto& k0 = static_cast<K&>(*previous);
    auto& k1 = static_cast<K&>(*next);
    T result = k0.GetValue();
    for (int c = 0; c < K::kChannels; ++c) {
        double m0 = 0, m1 = 0;
        segmentSlopes(k0, k1, c, m0, m1);
        channelOf(result, c) = InterpolateKeyframeValue(fraction, previous, k0.Channel(c), k1.Channel(c), m0, m1);
    }
    *out = result;
}

template <typename T, typename K>
T ParameterKeyframeListChannels<T, K>::Rate(int64_t time) const
{
    T result = zeroOf<T, K>();
    std::shared_ptr<ParameterKeyframe> previous, next;
    double fraction = 0.0;
    this->FindSurroundingKeyframes(time, previous, next, &fraction);
    if (!previous || !next)
        return result;
    auto& k0 = static_cast<K&>(*previous);
    auto& k1 = static_cast<K&>(*next);
    const double perSecond = kUnitsPerSecond / static_cast<double>(k1.m_ntTime - k0.m_ntTime);
    for (int c = 0; c < K::kChannels; ++c) {
        double m0 = 0, m1 = 0;
        segmentSlopes(k0, k1, c, m0, m1);
        channelOf(result, c) =
            InterpolateKeyframeSlope(fraction, previous, k0.Channel(c), k1.Channel(c), m0, m1) * perSecond;
    }
    return result;
}

template <typename T, typename K>
T ParameterKeyframeListChannels<T, K>::Integrate(int64_t t0, int64_t t1) const
{
    T result = zeroOf<T, K>();
    const auto& keys = this->m_keyframes;
    if (keys.empty())
        return result;
    for (int c = 0; c < K::kChannels; ++c) {
        auto& first = static_cast<K&>(*keys.front());
        if (keys.size() == 1) {
            channelOf(result, c) = static_cast<double>(t1 - t0) * first.Channel(c) / kUnitsPerSecond;
            continue;
        }
        auto& last = static_cast<K&>(*keys.back());
        double sum = 0.0;
        if (t0 < first.m_ntTime)
            sum += static_cast<double>(std::min(first.m_ntTime, t1) - t0) * first.Channel(c) / kUnitsPerSecond;
        if (last.m_ntTime < t1)
            sum += static_cast<double>(t1 - std::max(t0, last.m_ntTime)) * last.Channel(c) / kUnitsPerSecond;
        for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
            auto& k0 = static_cast<K&>(*keys[i]);
            auto& k1 = static_cast<K&>(*keys[i + 1]);
            if (k1.m_ntTime <= k0.m_ntTime)
                continue; // keyframes sharing a time bound no segment
            double m0 = 0, m1 = 0;
            segmentSlopes(k0, k1, c, m0, m1);
            sum += IntegrateKeyframeSegment(t0, t1, keys[i], keys[i + 1], k0.Channel(c), k1.Channel(c), m0, m1);
        }
        channelOf(result, c) = sum;
    }
    return result;
}

template <typename T, typename K>
void ParameterKeyframeListChannels<T, K>::GetKeyframeTangents(int32_t index, int32_t which, int32_t component,
                                                              int64_t* time, double* value) const
{
    const auto keyframe = this->GetKeyframe(index);
    if (!keyframe)
        return;
    const KeyframeComponent* k = static_cast<K&>(*keyframe).Component(K::kChannels == 1 ? 0 : component);
    if (!k)
        return;
    if (which == 1) {
        *time = k->d_prev_time;
        *value = k->d_prev_value;
    } else if (which == 2) {
        *time = k->d_next_time;
        *value = k->d_next_value;
    }
}

template <typename T, typename K>
void ParameterKeyframeListChannels<T, K>::SetKeyframeTangents(int32_t index, int32_t which, int32_t component,
                                                              int64_t time, double value)
{
    const auto keyframe = this->GetKeyframe(index);
    if (!keyframe)
        return;
    KeyframeComponent* k = static_cast<K&>(*keyframe).Component(K::kChannels == 1 ? 0 : component);
    if (!k || (which != 1 && which != 2))
        return;
    const bool mirrored = keyframe->m_type == kInterpolationMirroredTangents;
    if (which == 1) {
        k->d_prev_time = time;
        k->d_prev_value = value;
        if (mirrored) {
            k->d_next_time = -time;
            k->d_next_value = -value;
        }
    } else {
        k->d_next_time = time;
        k->d_next_value = value;
        if (mirrored) {
            k->d_prev_time = -time;
            k->d_prev_value = -value;
        }
    }
}

template class ParameterKeyframeListChannels<double, ParameterKeyframeDouble>;
template class ParameterKeyframeListChannels<double2, ParameterKeyframeDouble2>;
template class ParameterKeyframeListChannels<double3, ParameterKeyframeDouble3>;
template class ParameterKeyframeListChannels<doubleRGB, ParameterKeyframeDoubleRGB>;
template class ParameterKeyframeListChannels<doubleRGBA, ParameterKeyframeDoubleRGBA>;

void ParameterKeyframeListParametric::InterpolateKeyframes(double fraction, const std::shared_ptr<ParameterKeyframe>&,
                                                           const std::shared_ptr<ParameterKeyframe>&,
                                                           const std::shared_ptr<ParametricCurveSet>& v0,
                                                           const std::shared_ptr<ParametricCurveSet>& v1,
                                                           std::shared_ptr<ParametricCurveSet>* out) const
{
    if (!v0 || !v1)
        return;
    auto blended = std::make_shared<ParametricCurveSet>();
    blended->SetCurveCount(v0->GetCurveCount());
    for (std::size_t i = 0; i < v0->GetCurveCount() && i < v1->GetCurveCount(); ++i)
        blended->GetCurve(i)->Interpolate(*v0->GetCurve(i), *v1->GetCurve(i), fraction);
    *out = blended;
}

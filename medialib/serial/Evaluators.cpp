#include "serial/Evaluators.h"

#include <cmath>

#include "serial/KeyframeInterpolation.h"
#include "serial/KuPropertyMap.h"
#include "serial/KuSerializeContext.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;
// The phase that makes the elastic curve start at 0: arctan 2.
constexpr double kElasticPhase = 1.1071487177940904;

void ReadDouble(const KuPropertyMap& map, const char16_t* key, double& field)
{
    const auto at = map.find(key);
    if (at != map.end())
        field = at->second.AsDouble();
}

ParameterHandle Handle(int32_t number)
{
    return reinterpret_cast<ParameterHandle>(static_cast<intptr_t>(number));
}

// Attributes 6, 7, 8 (flag bits) and 10 (type) of a tuning value.
bool FlagOrType(int32_t attribute, int32_t type, int32_t& value)
{
    switch (attribute) {
    case 6:
    case 7:
        value = 1;
        return true;
    case 8:
        value = 0;
        return true;
    case 10:
        value = type;
        return true;
    default:
        return false;
    }
}

struct DoubleRange
{
    double low, high, displayLow, displayHigh, initial;
};

HRESULT RangeAttribute(const DoubleRange& range, int32_t attribute, double& value)
{
    switch (attribute) {
    case 11:
        value = range.low;
        break;
    case 12:
        value = range.high;
        break;
    case 13:
        value = range.displayLow;
        break;
    case 14:
        value = range.displayHigh;
        break;
    case 15:
        value = range.initial;
        break;
    default:
        return KU_E_NOT_PRESENT;
    }
    return KU_S_OK;
}

HRESULT NameAttribute(int32_t attribute, const char16_t* name, _KuString& text)
{
    if ((attribute != 0 && attribute != 1) || !name)
        return KU_E_NOT_PRESENT;
    text = name;
    return KU_S_OK;
}

} // namespace

void SerialEvaluator::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Deserialize(map, context);
    context.RegisterObject(ObjectId(), shared_from_this());
}

// ---- the plain curves

double QuadEval::Evaluate(double t) const { return t * t; }
double QuadEval::Derivative(double t) const { return 2 * t; }
std::string QuadEval::GetName() const { return "Quadratic (x^2)"; }
double CubicEval::Evaluate(double t) const { return t * t * t; }
double CubicEval::Derivative(double t) const { return 3 * t * t; }
std::string CubicEval::GetName() const { return "Cubic (x^3)"; }
double QuartEval::Evaluate(double t) const { return t * t * t * t; }
double QuartEval::Derivative(double t) const { return 4 * t * t * t; }
std::string QuartEval::GetName() const { return "Quartric (x^4)"; }
double QuintEval::Evaluate(double t) const { return t * t * t * t * t; }
double QuintEval::Derivative(double t) const { return 5 * t * t * t * t; }
std::string QuintEval::GetName() const { return "Quintric (x^5)"; }
double SinEval::Evaluate(double t) const { return 1 - std::sin((1 - t) * kHalfPi); }
double SinEval::Derivative(double t) const { return kHalfPi * std::cos((1 - t) * kHalfPi); }
std::string SinEval::GetName() const { return "Sine (sin(x))"; }
double CircEval::Evaluate(double t) const { return 1 - std::sqrt(1 - t * t); }
double CircEval::Derivative(double t) const { return t / std::sqrt(1 - t * t); }
std::string CircEval::GetName() const { return "Circular (sqrt(1-x^2))"; }

double ParamCubicEval::Evaluate(double t) const
{
    return HermiteValue(t, m_m0, m_m1, 0.0, 1.0);
}

double ParamCubicEval::Derivative(double t) const
{
    return HermiteSlope(t, m_m0, m_m1);
}

void ParamCubicEval::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Serialize(map, context);
    map[u"m_m0"] = m_m0;
    map[u"m_m1"] = m_m1;
}

void ParamCubicEval::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    SerialEvaluator::Deserialize(map, context);
    ReadDouble(map, u"m_m0", m_m0);
    ReadDouble(map, u"m_m1", m_m1);
}

double ExpoEval::Evaluate(double t) const
{
    return 1 - std::exp(-kPi * m_dampening * t);
}

double ExpoEval::Derivative(double t) const
{
    return kPi * m_dampening * std::exp(-kPi * m_dampening * t);
}

void ExpoEval::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Serialize(map, context);
    map[u"m_dampening"] = m_dampening;
}

void ExpoEval::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    SerialEvaluator::Deserialize(map, context);
    ReadDouble(map, u"m_dampening", m_dampening);
}

// ---- tuning faces

ParameterHandle EvaluatorParameters::GetParameter(int32_t index)
{
    return Handle(index + 1);
}

int32_t EvaluatorParameters::Number(ParameterHandle handle)
{
    const intptr_t n = reinterpret_cast<intptr_t>(handle);
    return n > 0 && n < 1000 ? int32_t(n) : 0;
}

double ElasticEval::Evaluate(double t) const
{
    const double omega = 2 * kPi / m_period;
    return 1 - std::sin(omega * t + kElasticPhase) * std::exp(-kPi * m_dampening * t) / std::sin(kElasticPhase);
}

double ElasticEval::Derivative(double t) const
{
    const double omega = 2 * kPi / m_period;
    const double k = kPi * m_dampening;
    const double e = std::exp(-k * t);
    const double a = omega * t + kElasticPhase;
    return -(omega * std::cos(a) - k * std::sin(a)) * e / std::sin(kElasticPhase);
}

void ElasticEval::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Serialize(map, context);
    map[u"m_period"] = m_period;
    map[u"m_dampening"] = m_dampening;
}

void ElasticEval::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    SerialEvaluator::Deserialize(map, context);
    ReadDouble(map, u"m_period", m_period);
    ReadDouble(map, u"m_dampening", m_dampening);
}

void ElasticEval::GetDoubleValue(ParameterHandle handle, double& value)
{
    switch (Number(handle)) {
    case 1:
        value = m_period;
        break;
    case 2:
        value = m_dampening;
        break;
    }
}

void ElasticEval::SetDoubleValue(ParameterHandle handle, double value)
{
    switch (Number(handle)) {
    case 1:
        m_period = value;
        break;
    case 2:
        m_dampening = value;
        break;
    }
}

HRESULT ElasticEval::GetStringAttribute(ParameterHandle handle, int32_t attribute, _KuString& text, uint32_t)
{
    static const char16_t* const names[] = {nullptr, u"Period", u"Dampening"};
    const int32_t n = Number(handle);
    return NameAttribute(attribute, n >= 1 && n <= 2 ? names[n] : nullptr, text);
}

HRESULT ElasticEval::GetIntAttribute(ParameterHandle, int32_t attribute, int32_t& value, uint32_t)
{
    return FlagOrType(attribute, 7, value) ? KU_S_OK : KU_E_NOT_PRESENT;
}

HRESULT ElasticEval::GetDoubleAttribute(ParameterHandle handle, int32_t attribute, double& value, uint32_t)
{
    static const DoubleRange period{0.00001, 1.0, 0.00001, 1.0, 0.2};
    static const DoubleRange dampening{0.1, 10.0, 0.1, 5.0, 2.0};
    switch (Number(handle)) {
    case 1:
        return RangeAttribute(period, attribute, value);
    case 2:
        return RangeAttribute(dampening, attribute, value);
    default:
        return KU_E_NOT_PRESENT;
    }
}

bool BounceEval::FindArc(double t, double& c, double& h) const
{
    const double a = m_acceleration;
    h = 1.0;
    double w = std::sqrt(1.0) / a;
    c = 0.0;
    for (int32_t i = 0; i < m_bounces; ++i) {
        if (t <= c + w)
            return true;
        h *= m_decay;
        const double next = std::sqrt(h) / a;
        c += w + next;
        w = next;
    }
    return false;
}

double BounceEval::Evaluate(double t) const
{
    double c, h;
    if (!FindArc(t, c, h))
        return 1.0;
    const double a = m_acceleration;
    return 1 - (h - a * a * (t - c) * (t - c));
}

double BounceEval::Derivative(double t) const
{
    double c, h;
    if (!FindArc(t, c, h))
        return 0.0;
    return 2 * m_acceleration * m_acceleration * (t - c);
}

void BounceEval::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Serialize(map, context);
    map[u"m_decay"] = m_decay;
    map[u"m_acceleration"] = m_acceleration;
    map[u"m_bounces"] = int(m_bounces);
}

void BounceEval::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    SerialEvaluator::Deserialize(map, context);
    ReadDouble(map, u"m_decay", m_decay);
    ReadDouble(map, u"m_acceleration", m_acceleration);
    const auto at = map.find(u"m_bounces");
    if (at != map.end())
        m_bounces = at->second.AsInt();
}

void BounceEval::GetDoubleValue(ParameterHandle handle, double& value)
{
    switch (Number(handle)) {
    case 1:
        value = m_decay;
        break;
    case 2:
        value = m_acceleration;
        break;
    }
}

void BounceEval::SetDoubleValue(ParameterHandle handle, double value)
{
    switch (Number(handle)) {
    case 1:
        m_decay = value;
        break;
    case 2:
        m_acceleration = value;
        break;
    }
}

void BounceEval::GetIntValue(ParameterHandle handle, int32_t& value)
{
    if (Number(handle) == 3)
        value = m_bounces;
}

void BounceEval::SetIntValue(ParameterHandle handle, int32_t value)
{
    if (Number(handle) == 3)
        m_bounces = value;
}

HRESULT BounceEval::GetStringAttribute(ParameterHandle handle, int32_t attribute, _KuString& text, uint32_t)
{
    static const char16_t* const names[] = {nullptr, u"Decay", u"Acceleration", u"Bounces"};
    const int32_t n = Number(handle);
    return NameAttribute(attribute, n >= 1 && n <= 3 ? names[n] : nullptr, text);
}

HRESULT BounceEval::GetIntAttribute(ParameterHandle handle, int32_t attribute, int32_t& value, uint32_t)
{
    if (Number(handle) != 3)
        return FlagOrType(attribute, 7, value) ? KU_S_OK : KU_E_NOT_PRESENT;
    if (FlagOrType(attribute, 12, value))
        return KU_S_OK;
    static const int32_t ranges[] = {0, 100, 0, 7, 6}; // attributes 11 to 15
    if (attribute < 11 || attribute > 15)
        return KU_E_NOT_PRESENT;
    value = ranges[attribute - 11];
    return KU_S_OK;
}

HRESULT BounceEval::GetDoubleAttribute(ParameterHandle handle, int32_t attribute, double& value, uint32_t)
{
    static const DoubleRange decay{0.00001, 1.0, 0.00001, 1.0, 0.5};
    static const DoubleRange acceleration{0.1, 10.0, 0.1, 5.0, 5.0};
    switch (Number(handle)) {
    case 1:
        return RangeAttribute(decay, attribute, value);
    case 2:
        return RangeAttribute(acceleration, attribute, value);
    default:
        return KU_E_NOT_PRESENT;
    }
}

// ---- combinators

std::string CombinatorEval::GetName() const
{
    return std::string(Prefix()) + (m_base ? m_base->GetName() : IEvaluator().GetName());
}

void CombinatorEval::CollectChildren(KuSerializeContext& context)
{
    if (auto base = std::dynamic_pointer_cast<KuSerializable>(m_base))
        context.Add(base);
}

void CombinatorEval::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Serialize(map, context);
    // The linear evaluator has no id: a combinator over it saves no base
    // and loads back over the linear behaviour it falls back to.
    if (auto base = std::dynamic_pointer_cast<KuSerializable>(m_base))
        map[u"m_base"] = base->ObjectId();
}

void CombinatorEval::ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context)
{
    m_base.reset();
    const auto at = map.find(u"m_base");
    if (at == map.end())
        return;
    m_base = std::dynamic_pointer_cast<IEvaluator>(context.FindObject(at->second.AsUInt64()));
    if (!m_base)
        context.NoteUnresolved();
}

double InOutEval::Evaluate(double t) const
{
    return t <= 0.5 ? 0.5 * B(2 * t) : 1 - 0.5 * B(2 * (1 - t));
}

double InOutEval::Derivative(double t) const
{
    return t <= 0.5 ? BPrime(2 * t) : BPrime(2 * (1 - t));
}

double OutInEval::Evaluate(double t) const
{
    return t <= 0.5 ? 0.5 - 0.5 * B(2 * (0.5 - t)) : 0.5 + 0.5 * B(2 * (t - 0.5));
}

double OutInEval::Derivative(double t) const
{
    return t <= 0.5 ? BPrime(2 * (0.5 - t)) : BPrime(2 * (t - 0.5));
}

// ---- catalogue

namespace {

const EvaluatorKindEntry kCatalogue[] = {
    {"Linear", 1},
    {"Quadratic (x^2)", 2},
    {"Cubic (x^3)", 3},
    {"Cubic (a x^3 + b x^2 + c x)", 4},
    {"Quartric (x^4)", 5},
    {"Quintric (x^5)", 6},
    {"Sine (sin(x))", 7},
    {"Exponential (e^x)", 8},
    {"Circular (sqrt(1-x^2))", 9},
    {"Elastic (e^x sin(x))", 10},
    {"Overshooting Cubic ((s+1)*t^3 - s*t^2)", 11},
    {"Bounce (1.0 - a*t^2)", 12},
};

template <typename T>
std::shared_ptr<KuSerializable> Load(const KuPropertyMap& map, KuSerializeContext& context)
{
    auto object = std::make_shared<T>();
    object->Deserialize(map, context);
    return std::static_pointer_cast<SerialEvaluator>(object);
}

} // namespace

int32_t GetEvaluatorKindCount()
{
    return int32_t(sizeof kCatalogue / sizeof kCatalogue[0]);
}

const EvaluatorKindEntry& GetEvaluatorKindEntry(int32_t index)
{
    return index >= 0 && index < GetEvaluatorKindCount() ? kCatalogue[index] : kCatalogue[0];
}

std::shared_ptr<IEvaluator> CreateEvaluator(int32_t kind, int32_t mode)
{
    std::shared_ptr<IEvaluator> evaluator;
    switch (kind) {
    case 2: evaluator = std::make_shared<QuadEval>(); break;
    case 3: evaluator = std::make_shared<CubicEval>(); break;
    case 4: evaluator = std::make_shared<ParamCubicEval>(); break;
    case 5: evaluator = std::make_shared<QuartEval>(); break;
    case 6: evaluator = std::make_shared<QuintEval>(); break;
    case 7: evaluator = std::make_shared<SinEval>(); break;
    case 8: evaluator = std::make_shared<ExpoEval>(); break;
    case 9: evaluator = std::make_shared<CircEval>(); break;
    case 10: evaluator = std::make_shared<ElasticEval>(); break;
    case 11: evaluator = std::make_shared<BackEval>(); break;
    case 12: evaluator = std::make_shared<BounceEval>(); break;
    default: evaluator = std::make_shared<IEvaluator>(); break;
    }
    switch (mode) {
    case 1: return std::make_shared<OutEval>(evaluator);
    case 2: return std::make_shared<InOutEval>(evaluator);
    case 3: return std::make_shared<OutInEval>(evaluator);
    default: return evaluator;
    }
}

std::shared_ptr<IEvaluator> CreateEvaluatorFromEntry(const EvaluatorKindEntry& entry, int32_t mode)
{
    return CreateEvaluator(entry.kind, mode);
}

std::shared_ptr<KuSerializable> CreateEvaluatorByTypeName(const KuPropertyMap& map, KuSerializeContext& context)
{
    const auto type = map.find(u"type");
    if (type == map.end())
        return nullptr;
    using Maker = std::shared_ptr<KuSerializable> (*)(const KuPropertyMap&, KuSerializeContext&);
    static const struct {
        const char16_t* name;
        Maker make;
    } makers[] = {
        {u"QuadEval", Load<QuadEval>},       {u"CubicEval", Load<CubicEval>},   {u"ParamCubicEval", Load<ParamCubicEval>},
        {u"QuartEval", Load<QuartEval>},     {u"QuintEval", Load<QuintEval>},   {u"SinEval", Load<SinEval>},
        {u"ExpoEval", Load<ExpoEval>},       {u"CircEval", Load<CircEval>},     {u"ElasticEval", Load<ElasticEval>},
        {u"BackEval", Load<BackEval>},       {u"BounceEval", Load<BounceEval>}, {u"OutEval", Load<OutEval>},
        {u"InOutEval", Load<InOutEval>},     {u"OutInEval", Load<OutInEval>},
    };
    const _KuString& name = type->second.AsString();
    for (const auto& m : makers)
        if (name == m.name)
            return m.make(map, context);
    return nullptr;
}

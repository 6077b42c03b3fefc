// The easing curves, the combinators that wrap another evaluator, and the
// catalogue of evaluator kinds. Every evaluator but the linear one is a
// serialisable object, saved with its tuning values; combinators save their
// base's id and find it again after a load. Derivatives are exact.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "params/IParameterList.h"
#include "params/KuSerializable.h"
#include "serial/IEvaluator.h"

class KuPropertyMap;
class KuSerializeContext;

// An evaluator that saves itself; registers under its saved id on load.
class SerialEvaluator : public IEvaluator, public KuSerializable, public std::enable_shared_from_this<SerialEvaluator>
{
public:
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;
};

#define KU_SIMPLE_EVALUATOR(Class)                                                                                     \
    class Class : public SerialEvaluator                                                                               \
    {                                                                                                                  \
    public:                                                                                                            \
        double Evaluate(double t) const override;                                                                      \
        double Derivative(double t) const override;                                                                    \
        std::string GetName() const override;                                                                          \
        _KuString TypeName() const override { return KU_TYPE_NAME(Class); }                                            \
    };
KU_SIMPLE_EVALUATOR(QuadEval)
KU_SIMPLE_EVALUATOR(CubicEval)
KU_SIMPLE_EVALUATOR(QuartEval)
KU_SIMPLE_EVALUATOR(QuintEval)
KU_SIMPLE_EVALUATOR(SinEval)
KU_SIMPLE_EVALUATOR(CircEval)
#undef KU_SIMPLE_EVALUATOR

// The cubic from 0 to 1 with end slopes m0 and m1.
class ParamCubicEval : public SerialEvaluator
{
public:
    explicit ParamCubicEval(double m0 = 0.0, double m1 = 2.0) : m_m0(m0), m_m1(m1) {}
    double Evaluate(double t) const override;
    double Derivative(double t) const override;
    std::string GetName() const override { return "Cubic (a x^3 + b x^2 + c x)"; }
    _KuString TypeName() const override { return u"ParamCubicEval"; }
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;
    double m_m0, m_m1;
};

class ExpoEval : public SerialEvaluator
{
public:
    explicit ExpoEval(double dampening = 2.0) : m_dampening(dampening) {}
    double Evaluate(double t) const override;
    double Derivative(double t) const override;
    std::string GetName() const override { return "Exponential (e^x)"; }
    _KuString TypeName() const override { return u"ExpoEval"; }
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;
    double m_dampening;
};

// The tuning face of the evaluators that expose their values: handles 1 to
// n, no names to find, no notifications.
class EvaluatorParameters : public IParameterList
{
public:
    ParameterHandle GetParameter(int32_t index) override;
    ParameterHandle FindParameter(const _KuString&) override { return nullptr; }
    int32_t GetAttributeSize(ParameterHandle, int32_t) override { return 0; }
    void ClearAttribute(ParameterHandle, int32_t) override {}

protected:
    // The 1-based number of a handle, 0 for none.
    static int32_t Number(ParameterHandle handle);
};

class ElasticEval : public SerialEvaluator, public EvaluatorParameters
{
public:
    explicit ElasticEval(double period = 0.2, double dampening = 2.0) : m_period(period), m_dampening(dampening) {}
    double Evaluate(double t) const override;
    double Derivative(double t) const override;
    std::string GetName() const override { return "Elastic (e^x sin(x))"; }
    IParameterList* GetParameters() override { return this; }
    _KuString TypeName() const override { return u"ElasticEval"; }
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;

    uint32_t GetParameterCount() override { return 2; }
    void GetDoubleValue(ParameterHandle handle, double& value) override;
    void SetDoubleValue(ParameterHandle handle, double value) override;
    HRESULT GetStringAttribute(ParameterHandle handle, int32_t attribute, _KuString& text, uint32_t) override;
    HRESULT GetIntAttribute(ParameterHandle handle, int32_t attribute, int32_t& value, uint32_t) override;
    HRESULT GetDoubleAttribute(ParameterHandle handle, int32_t attribute, double& value, uint32_t) override;

    double m_period, m_dampening;
};

// Overshoots below 0 first: the cubic with end slopes -1 and 1.
class BackEval : public SerialEvaluator
{
public:
    double Evaluate(double t) const override { return m_curve.Evaluate(t); }
    double Derivative(double t) const override { return m_curve.Derivative(t); }
    std::string GetName() const override { return "Overshooting Cubic ((s+1)*t^3 - s*t^2)"; }
    _KuString TypeName() const override { return u"BackEval"; }

private:
    ParamCubicEval m_curve{-1.0, 1.0}; // never saved or collected
};

class BounceEval : public SerialEvaluator, public EvaluatorParameters
{
public:
    explicit BounceEval(double decay = 0.5, double acceleration = 5.0, int32_t bounces = 6)
        : m_decay(decay), m_acceleration(acceleration), m_bounces(bounces)
    {
    }
    double Evaluate(double t) const override;
    double Derivative(double t) const override;
    std::string GetName() const override { return "Bounce (1.0 - a*t^2)"; }
    IParameterList* GetParameters() override { return this; }
    _KuString TypeName() const override { return u"BounceEval"; }
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;

    uint32_t GetParameterCount() override { return 3; }
    void GetDoubleValue(ParameterHandle handle, double& value) override;
    void SetDoubleValue(ParameterHandle handle, double value) override;
    void GetIntValue(ParameterHandle handle, int32_t& value) override;
    void SetIntValue(ParameterHandle handle, int32_t value) override;
    HRESULT GetStringAttribute(ParameterHandle handle, int32_t attribute, _KuString& text, uint32_t) override;
    HRESULT GetIntAttribute(ParameterHandle handle, int32_t attribute, int32_t& value, uint32_t) override;
    HRESULT GetDoubleAttribute(ParameterHandle handle, int32_t attribute, double& value, uint32_t) override;

    double m_decay, m_acceleration;
    int32_t m_bounces;

private:
    // The arc holding t: its centre c, half width w and height h; false
    // after the last arc.
    bool FindArc(double t, double& c, double& h) const;
};

// Wraps a base evaluator; without one it behaves as the linear evaluator.
class CombinatorEval : public SerialEvaluator
{
public:
    explicit CombinatorEval(std::shared_ptr<IEvaluator> base = nullptr) : m_base(std::move(base)) {}
    std::string GetName() const override;
    IParameterList* GetParameters() override { return m_base ? m_base->GetParameters() : nullptr; }
    void CollectChildren(KuSerializeContext& context) override;
    // "m_base" holds the base's id when the base saves itself.
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context) override;

    std::shared_ptr<IEvaluator> m_base;

protected:
    double B(double t) const { return m_base ? m_base->Evaluate(t) : t; }
    double BPrime(double t) const { return m_base ? m_base->Derivative(t) : 1.0; }
    virtual const char* Prefix() const = 0;
};

class OutEval : public CombinatorEval
{
public:
    using CombinatorEval::CombinatorEval;
    double Evaluate(double t) const override { return 1.0 - B(1.0 - t); }
    double Derivative(double t) const override { return BPrime(1.0 - t); }
    _KuString TypeName() const override { return u"OutEval"; }

protected:
    const char* Prefix() const override { return "Out "; }
};

class InOutEval : public CombinatorEval
{
public:
    using CombinatorEval::CombinatorEval;
    double Evaluate(double t) const override;
    double Derivative(double t) const override;
    _KuString TypeName() const override { return u"InOutEval"; }

protected:
    const char* Prefix() const override { return "In Out "; }
};

class OutInEval : public CombinatorEval
{
public:
    using CombinatorEval::CombinatorEval;
    double Evaluate(double t) const override;
    double Derivative(double t) const override;
    _KuString TypeName() const override { return u"OutInEval"; }

protected:
    const char* Prefix() const override { return "Out In "; }
};

struct EvaluatorKindEntry
{
    const char* name;
    int32_t kind;
};

int32_t GetEvaluatorKindCount();
// Index 0 to 11; any other index gives the linear entry.
const EvaluatorKindEntry& GetEvaluatorKindEntry(int32_t index);
// Kinds 2 to 12 make the curves with their initial values, any other kind
// the linear evaluator; mode 1, 2, 3 wraps it in Out, InOut, OutIn.
std::shared_ptr<IEvaluator> CreateEvaluator(int32_t kind, int32_t mode);
std::shared_ptr<IEvaluator> CreateEvaluatorFromEntry(const EvaluatorKindEntry& entry, int32_t mode);

// An evaluator by its stored type name, deserialised; null for any other.
std::shared_ptr<KuSerializable> CreateEvaluatorByTypeName(const KuPropertyMap& map, KuSerializeContext& context);

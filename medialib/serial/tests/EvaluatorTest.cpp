#include "serial/Evaluators.h"

#include <cmath>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "serial/KuSerializer.h"

namespace {

const double kPi = std::acos(-1.0);

double Elastic(double t, double p, double d)
{
    const double phi = std::atan(2.0);
    return 1 - std::sin(2 * kPi * t / p + phi) * std::exp(-kPi * d * t) / std::sin(phi);
}

// The bounce curve written out for its initial values: arc ends and
// centres follow from heights 1, 0.5, 0.25, ... and half widths sqrt(h)/5.
double Bounce(double t)
{
    double h = 1, w = 0.2, c = 0;
    for (int i = 0; i < 6; ++i) {
        if (t <= c + w)
            return 1 - h + 25 * (t - c) * (t - c);
        h /= 2;
        const double next = std::sqrt(h) / 5;
        c += w + next;
        w = next;
    }
    return 1;
}

} // namespace

TEST(Evaluators, CurvesMatchTheirClosedFormsAndSlopes)
{
    const struct {
        std::shared_ptr<IEvaluator> evaluator;
        std::function<double(double)> form;
    } curves[] = {
        {std::make_shared<IEvaluator>(), [](double t) { return t; }},
        {std::make_shared<QuadEval>(), [](double t) { return t * t; }},
        {std::make_shared<CubicEval>(), [](double t) { return std::pow(t, 3); }},
        {std::make_shared<ParamCubicEval>(), [](double t) { return t * t; }},
        {std::make_shared<ParamCubicEval>(0.5, 3), [](double t) { return 1.5 * t * t * t - t * t + 0.5 * t; }},
        {std::make_shared<QuartEval>(), [](double t) { return std::pow(t, 4); }},
        {std::make_shared<QuintEval>(), [](double t) { return std::pow(t, 5); }},
        {std::make_shared<SinEval>(), [](double t) { return 1 - std::sin((1 - t) * kPi / 2); }},
        {std::make_shared<ExpoEval>(), [](double t) { return 1 - std::exp(-2 * kPi * t); }},
        {std::make_shared<CircEval>(), [](double t) { return 1 - std::sqrt(1 - t * t); }},
        {std::make_shared<ElasticEval>(), [](double t) { return Elastic(t, 0.2, 2); }},
        {std::make_shared<ElasticEval>(0.5, 1), [](double t) { return Elastic(t, 0.5, 1); }},
        {std::make_shared<BackEval>(), [](double t) { return -2 * t * t * t + 4 * t * t - t; }},
        {std::make_shared<BounceEval>(), Bounce},
        {std::make_shared<OutEval>(std::make_shared<QuadEval>()), [](double t) { return 2 * t - t * t; }},
        {std::make_shared<InOutEval>(std::make_shared<QuadEval>()),
         [](double t) { return t <= 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t); }},
        {std::make_shared<OutInEval>(std::make_shared<CubicEval>()),
         [](double t) { return t <= 0.5 ? 0.5 - 4 * std::pow(0.5 - t, 3) : 0.5 + 4 * std::pow(t - 0.5, 3); }},
    };
    for (const auto& c : curves) {
        SCOPED_TRACE(c.evaluator->GetName());
        EXPECT_NEAR(c.evaluator->Evaluate(0), 0, 1e-12);
        for (int i = 0; i <= 100; ++i) {
            const double t = i / 100.0;
            EXPECT_NEAR(c.evaluator->Evaluate(t), c.form(t), 1e-12) << t;
            if (i >= 1 && i <= 99) { // the slope from the left, where arcs end
                const double h = 1e-7;
                const double numeric = (c.form(t) - c.form(t - h)) / h;
                EXPECT_NEAR(c.evaluator->Derivative(t), numeric, 1e-4 * (1 + std::fabs(numeric))) << t;
            }
        }
    }
}

TEST(Evaluators, DocumentedValues)
{
    const double expoEnd = 1 - std::exp(-2 * kPi);
    const struct {
        std::shared_ptr<IEvaluator> e;
        double t, f, tolerance;
    } points[] = {
        {std::make_shared<ExpoEval>(), 1, expoEnd, 1e-12},
        {std::make_shared<ElasticEval>(), 1, expoEnd, 1e-12},
        {std::make_shared<ElasticEval>(), 0.1, 1.5335, 1e-4},
        {std::make_shared<ElasticEval>(), 0.2, 0.7154, 1e-4},
        {std::make_shared<ElasticEval>(), 0.5, 1.0432, 1e-4},
        {std::make_shared<BackEval>(), 1, 1, 1e-12},
        {std::make_shared<ParamCubicEval>(7, -3), 1, 1, 1e-12},
        {std::make_shared<QuadEval>(), -1, 1, 0},
        {std::make_shared<SinEval>(), 2, 2, 1e-12},
        {std::make_shared<BounceEval>(), -0.1, 0.25, 1e-12},
        {std::make_shared<BounceEval>(), 0.2, 1, 1e-12},
        {std::make_shared<BounceEval>(), 0.1, 0.25, 1e-12},
        {std::make_shared<BounceEval>(), 0.2 + std::sqrt(0.5) / 5, 0.5, 1e-12},
        {std::make_shared<BounceEval>(), 1.5, 1, 0},
        {std::make_shared<BounceEval>(0.5, 5, 0), 0, 1, 0},
        {std::make_shared<InOutEval>(std::make_shared<QuadEval>()), 0.25, 0.125, 1e-12},
        {std::make_shared<InOutEval>(std::make_shared<QuadEval>()), 0.75, 0.875, 1e-12},
        {std::make_shared<OutInEval>(std::make_shared<SinEval>()), 0.5, 0.5, 1e-12},
        {std::make_shared<OutEval>(), 0.3, 0.3, 1e-12}, // no base: linear
    };
    for (const auto& p : points)
        EXPECT_NEAR(p.e->Evaluate(p.t), p.f, p.tolerance) << p.e->GetName() << " at " << p.t;
    EXPECT_TRUE(std::isnan(CircEval().Evaluate(1.5)));
    double minimum = 1;
    for (int i = 0; i <= 1000; ++i)
        minimum = std::min(minimum, BackEval().Evaluate(i / 1000.0));
    EXPECT_NEAR(minimum, -0.0671, 1e-4);
}

TEST(Evaluators, NamesCatalogueAndCreation)
{
    EXPECT_EQ(OutEval(std::make_shared<BounceEval>()).GetName(), "Out Bounce (1.0 - a*t^2)");
    ASSERT_EQ(GetEvaluatorKindCount(), 12);
    for (int32_t i = 0; i < GetEvaluatorKindCount(); ++i) {
        const EvaluatorKindEntry& entry = GetEvaluatorKindEntry(i);
        EXPECT_EQ(entry.kind, i + 1);
        EXPECT_EQ(CreateEvaluatorFromEntry(entry, 0)->GetName(), entry.name);
    }
    EXPECT_EQ(typeid(*CreateEvaluator(1, 0)), typeid(IEvaluator));
    EXPECT_EQ(typeid(*CreateEvaluator(99, 0)), typeid(IEvaluator));
    const auto wrapped = std::dynamic_pointer_cast<InOutEval>(CreateEvaluator(12, 2));
    ASSERT_TRUE(wrapped);
    const auto bounce = std::dynamic_pointer_cast<BounceEval>(wrapped->m_base);
    ASSERT_TRUE(bounce);
    EXPECT_EQ(bounce->m_bounces, 6);
    EXPECT_EQ(wrapped->GetParameters(), static_cast<IParameterList*>(bounce.get()));
    EXPECT_EQ(QuadEval().GetParameters(), nullptr);
}

TEST(Evaluators, TuningFaces)
{
    BounceEval bounce;
    IParameterList* list = bounce.GetParameters();
    ASSERT_EQ(list->GetParameterCount(), 3u);
    const ParameterHandle decay = list->GetParameter(0);
    const ParameterHandle count = list->GetParameter(2);
    const ParameterHandle none = list->GetParameter(5);
    EXPECT_EQ(list->FindParameter(u"Decay"), nullptr);
    _KuString name;
    EXPECT_EQ(list->GetStringAttribute(count, 1, name, 9), KU_S_OK);
    EXPECT_EQ(name, u"Bounces");
    int32_t i = -5;
    EXPECT_EQ(list->GetStringAttribute(none, 0, name, 0), KU_E_NOT_PRESENT);
    EXPECT_EQ(list->GetIntAttribute(none, 10, i, 0), KU_S_OK); // handles 1, 2 and others: a double
    EXPECT_EQ(i, 7);
    const struct {
        int32_t attribute, value;
    } countAttributes[] = {{6, 1}, {7, 1}, {8, 0}, {10, 12}, {11, 0}, {12, 100}, {13, 0}, {14, 7}, {15, 6}};
    for (const auto& a : countAttributes) {
        EXPECT_EQ(list->GetIntAttribute(count, a.attribute, i, 0), KU_S_OK);
        EXPECT_EQ(i, a.value) << a.attribute;
    }
    i = -5;
    EXPECT_EQ(list->GetIntAttribute(count, 9, i, 0), KU_E_NOT_PRESENT);
    EXPECT_EQ(i, -5);
    double d = 0;
    EXPECT_EQ(list->GetDoubleAttribute(decay, 15, d, 0), KU_S_OK);
    EXPECT_EQ(d, 0.5);
    EXPECT_EQ(list->GetDoubleAttribute(count, 15, d, 0), KU_E_NOT_PRESENT);
    list->SetDoubleValue(decay, 0.25);
    list->SetIntValue(count, 2);
    list->SetIntValue(none, 9);
    EXPECT_EQ(bounce.m_decay, 0.25);
    EXPECT_EQ(bounce.m_bounces, 2);

    ElasticEval elastic;
    list = elastic.GetParameters();
    EXPECT_EQ(list->GetParameterCount(), 2u);
    EXPECT_EQ(list->GetIntAttribute(nullptr, 10, i, 0), KU_S_OK);
    EXPECT_EQ(i, 7);
    EXPECT_EQ(list->GetDoubleAttribute(list->GetParameter(1), 14, d, 0), KU_S_OK);
    EXPECT_EQ(d, 5.0);
    list->SetDoubleValue(list->GetParameter(0), 0.4);
    list->GetDoubleValue(list->GetParameter(0), d);
    EXPECT_EQ(d, 0.4);
}

TEST(Evaluators, SaveAndLoadWithTheirBases)
{
    auto sine = std::make_shared<SinEval>();
    auto out = std::make_shared<OutEval>(sine);
    auto bounce = std::make_shared<BounceEval>(0.3, 4, 3);
    auto inOut = std::make_shared<InOutEval>(bounce);
    auto shared = std::make_shared<OutInEval>(bounce); // a base with two owners
    KuSerializeContext context;
    context.Add(out);
    std::vector<KuPropertyMap> maps;
    context.SerializeAll(maps);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].size(), 3u);
    EXPECT_EQ(maps[0].at(u"m_base").AsUInt64(), sine->ObjectId());
    EXPECT_EQ(maps[1].size(), 2u);

    KuSerializer serializer;
    std::ostringstream text;
    serializer.SaveObjectsToStream({out, inOut, shared, std::make_shared<ElasticEval>(0.3, 1.5),
                                    std::make_shared<ParamCubicEval>(-2, 4)},
                                   text);
    serializer.SetFactories({CreateEvaluatorByTypeName});
    std::vector<std::shared_ptr<KuSerializable>> loaded;
    ASSERT_EQ(serializer.LoadObjects(text.str(), loaded, false), KU_S_OK);
    ASSERT_EQ(loaded.size(), 7u);
    const auto out2 = std::dynamic_pointer_cast<OutEval>(loaded[0]);
    ASSERT_TRUE(out2);
    EXPECT_EQ(out2->m_base, std::dynamic_pointer_cast<IEvaluator>(loaded[1]));
    const auto inOut2 = std::dynamic_pointer_cast<InOutEval>(loaded[2]);
    const auto shared2 = std::dynamic_pointer_cast<OutInEval>(loaded[4]);
    ASSERT_TRUE(inOut2 && shared2);
    EXPECT_EQ(inOut2->m_base, shared2->m_base);
    for (double t : {0.1, 0.45, 0.8}) {
        EXPECT_EQ(inOut2->Evaluate(t), inOut->Evaluate(t));
        EXPECT_EQ(std::dynamic_pointer_cast<IEvaluator>(loaded[5])->Evaluate(t), ElasticEval(0.3, 1.5).Evaluate(t));
        EXPECT_EQ(std::dynamic_pointer_cast<IEvaluator>(loaded[6])->Evaluate(t), ParamCubicEval(-2, 4).Evaluate(t));
    }

    // A base id that names nothing leaves the combinator on its own.
    KuPropertyMap orphan;
    orphan.SetString(u"type", u"OutEval");
    orphan.SetUInt64(u"id", 4242);
    orphan.SetUInt64(u"m_base", 4243);
    KuSerializeContext load;
    load.SetFactories({CreateEvaluatorByTypeName});
    loaded.clear();
    EXPECT_EQ(load.LoadFromMaps({orphan}, loaded), KU_E_UNEXPECTED);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<OutEval>(loaded[0])->m_base, nullptr);
}

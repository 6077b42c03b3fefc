// An easing evaluator: maps the position t within a keyframe segment (0 at
// the earlier keyframe, 1 at the later) to a blend fraction F(t). The
// interface itself is the linear evaluator.
#pragma once

#include <string>

class IParameterList;

class IEvaluator
{
public:
    virtual ~IEvaluator() = default;
    virtual double Evaluate(double t) const { return t; }
    // dF/dt at t.
    virtual double Derivative(double) const { return 1.0; }
    virtual std::string GetName() const { return "Linear"; }
    // The evaluator's tuning values, or null; not owning.
    virtual IParameterList* GetParameters() { return nullptr; }
};

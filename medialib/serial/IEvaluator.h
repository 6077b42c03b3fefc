// An easing evaluator held by a keyframe: maps the fraction 0 .. 1 of a
// segment to a shaped fraction.
#pragma once

class IEvaluator
{
public:
    virtual ~IEvaluator() = default;
    virtual double Evaluate(double fraction) const = 0;
    // The slope of Evaluate with respect to the fraction.
    virtual double Derivative(double fraction) const = 0;
};

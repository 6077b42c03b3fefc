// The encoder's own logarithm, exponential and power: the same results on
// every platform, whatever its math library does.
#pragma once

namespace tvcore {

// ln x, for finite x > 0.
double MpxLog(double x);
// e^x; 0 beyond +-10000 and where the result leaves the double range.
double MpxExp(double x);
// x^y, for finite x > 0.
double MpxPow(double x, double y);

} // namespace tvcore

// The inverse transform of the AC-3 decoder: 256 coefficients of a block
// into its 512 time samples before windowing, as one long transform or as
// a pair of short ones (even coefficients the first, odd the second).
#pragma once

namespace ac3 {

void Imdct(const double* coefficients, bool shortBlocks, double* samples);

} // namespace ac3

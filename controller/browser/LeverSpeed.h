#pragma once
// Play speed in percent of normal (100) for a raw panel-lever position.
// Positions 0..7 rest, 8..1592 travel, 1593..1599 a dead band at full
// speed, anything above is invalid (speed 0). Pure functions.

// The stop-to-full lever: ratio is the port's frame-rate ratio (1 normal,
// 2..16 high frame rate), mode 1 the fine-start curve.
int calcLeverSpeed(int iRatio, int iPos, int iMode);

// The lever with a configured range (min, max); factor times the signed
// speed, truncated after the factor is applied. Unknown ranges give 0.
int calcLeverRangeSpeed(int iFactor, int iPos, int iRangeMin, int iRangeMax);

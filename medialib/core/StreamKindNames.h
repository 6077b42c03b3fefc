// Short display texts of the elementary-stream kinds of the MPEG transport
// and program streams.
#pragma once

// "data" for kinds without a row (5, negative, above 9).
const char16_t* StreamKindName(int kind);

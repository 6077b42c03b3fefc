#pragma once
// The timecode text of a viewer's label, written into a string the caller
// keeps: "hh:mm:ss:ff" (";" before the frames with drop-frame display), or
// dashes for a timecode that is none. Once the string has its 11
// characters and nobody else holds it, writing allocates nothing.

#include <QString>

#include <cstdint>

void writeTimecodeLabel(QString &label, int32_t timecode);

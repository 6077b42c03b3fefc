// Marks the classes of the media file model that the library exports.
#pragma once

#define KU_MODEL_API __attribute__((visibility("default")))

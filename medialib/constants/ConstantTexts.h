// Constant texts and small constants shared across the library: the keys
// of the audio files' metadata sections, file-name extensions, the path
// characters of the volume-root rule and the step of the resampling
// filter's sinc table.
#pragma once

#include <array>

// Metadata sections of the audio file classes, compared exactly.
constexpr char16_t kKuMetadataCues[] = u"Cues";
constexpr char16_t kKuMetadataEodCues[] = u"EODCues";
constexpr char16_t kKuMetadataId3Tags[] = u"Id3Tags";
constexpr char16_t kKuMetadataSummary[] = u"Summary";
constexpr char16_t kKuMetadataUnknownChunks[] = u"UnknownChunks";

// Files with exactly this extension are the media-preparation
// application's library files.
constexpr char16_t kKuLibraryExtension[] = u".tolvalib";
// Companion files of a media file: its full name with these appended, in
// this order (marker and region list, peak data).
constexpr std::array<const char16_t*, 2> kKuCompanionExtensions = {u".zyl", u".spk"};

constexpr char16_t kKuPathSeparator = u'\\';
// A path with this marker at index 3 or later is a share or URL path.
constexpr char16_t kKuSharePathMarker[] = u":\\\\";

// Position step of the peak code's 4097-entry windowed-sinc table per
// input sample of distance from the filter centre.
constexpr double kKuSincTableStep = 4096.0 / 13.0;

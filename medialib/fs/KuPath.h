// Path texts: taking paths apart, joining and reshaping them without
// touching the file system (the volume root alone reads the mount table).
//
// Both "/" and "\" separate; the preferred separator is "/". URLs are paths
// whose scheme (the text before a colon at index 3 to 7) is "http", "https"
// or "ipe"; their separator after normalisation is "://".
#pragma once

#include <cstdint>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

// The library's path limit (MAX_PATH), terminating zero included.
constexpr int kKuMaxPath = 260;
constexpr char16_t kKuPreferredSeparator = u'/';

struct KuPathParts
{
    _KuString folder;
    _KuString stem;
    _KuString extension;
};

inline bool KuIsSeparator(char16_t unit)
{
    return unit == u'/' || unit == u'\\';
}

HRESULT KuGetUrlScheme(const _KuString& path, _KuString& scheme);
bool KuIsUrl(const _KuString& path);
// URLs unchanged; otherwise every "\" becomes "/".
_KuString KuNormalizeSeparators(const _KuString& path);
// folder: up to and including the last separator ("a\b" gives "a"), name:
// the rest; without a separator the folder is empty.
HRESULT KuSplitPath(const _KuString& path, _KuString& folder, _KuString& name);
HRESULT KuSplitPathAndScheme(const _KuString& path, _KuString& folder, _KuString& name, _KuString& scheme);
// At the last dot with no separator after it.
HRESULT KuSplitFileExtension(const _KuString& path, _KuString& stem, _KuString& extension, bool withoutDot);
HRESULT KuSplitUrlQuery(const _KuString& path, _KuString& before, _KuString& query);
HRESULT KuStripUrlQuery(const _KuString& path, _KuString& before);
// The volume root of an absolute path (its mount point, ending in "/"), or
// of a URL (scheme, "://", host and "/"). E_FAIL for a relative path.
HRESULT KuGetRootPath(const _KuString& path, _KuString& root);
_KuString KuCombinePath(const _KuString& folder, const _KuString& name, bool force);
// Joins folder and name, cutting the name in front of its bracketed suffix
// or its extension when the whole would not fit kKuMaxPath. 1 when cut.
int KuAppendWithinMaxPath(_KuString& result, const char16_t* folder, const char16_t* name);
// An empty path stays empty.
_KuString KuAddTrailingBackslash(const _KuString& path);
_KuString KuAddExtension(const _KuString& name, const _KuString& extension);
_KuString KuReplaceExtension(const _KuString& path, const _KuString& extension);
_KuString KuGetParentFolder(const _KuString& path);
_KuString KuGetFileName(const _KuString& path);
_KuString KuGetFileStem(const _KuString& path);
_KuString KuGetExtension(const _KuString& path);
KuPathParts KuSplitPathParts(const _KuString& path);
bool KuIsDotName(const _KuString& path);
bool KuFitsMaxPath(const _KuString& path);
int KuComparePaths(const _KuString& a, const _KuString& b, bool ignoreCase, bool normalize);
int KuComparePathsNoCase(const _KuString& a, const _KuString& b);
_KuString KuToUpperPath(const _KuString& path);
// A display form of at most maxLength characters, cut in its middle.
HRESULT KuShortenPath(const _KuString& path, _KuString& result, int maxLength);

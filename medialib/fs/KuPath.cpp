#include "fs/KuPath.h"

#include <algorithm>
#include <vector>

#include "core/Utf8Text.h"
#include "fs/KuTextCase.h"
#include "fs/MountTable.h"
#include "params/ParamTypes.h"

namespace {

std::size_t LastSeparator(const _KuString& path)
{
    for (std::size_t i = path.size(); i > 0; --i) {
        if (KuIsSeparator(path[i - 1]))
            return i - 1;
    }
    return _KuString::npos;
}

// The index of the colon of a URL separator (a colon and two separators)
// when it stands at index 3 or later; npos otherwise.
std::size_t UrlSeparator(const _KuString& path)
{
    const std::size_t colon = path.find(u':');
    if (colon == _KuString::npos || colon < 3 || colon + 2 >= path.size())
        return _KuString::npos;
    if (!KuIsSeparator(path[colon + 1]) || !KuIsSeparator(path[colon + 2]))
        return _KuString::npos;
    return colon;
}

// "." and ".." resolved and repeated separators dropped, as text.
std::string LexicallyNormal(const std::string& absolute)
{
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= absolute.size()) {
        std::size_t end = absolute.find('/', start);
        if (end == std::string::npos)
            end = absolute.size();
        const std::string part = absolute.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts)
        out += "/" + part;
    return out.empty() ? "/" : out;
}

// Boost's file-name rule: the text after the last separator; "" for a path
// ending in a separator.
_KuString FileNamePart(const _KuString& path)
{
    const std::size_t cut = LastSeparator(path);
    return cut == _KuString::npos ? path : _KuString(path.substr(cut + 1));
}

// Index of the extension's dot in a file name; npos for "." and "..".
std::size_t ExtensionDot(const _KuString& name)
{
    if (name == u"." || name == u"..")
        return _KuString::npos;
    return name.rfind(u'.');
}

// Cuts text in its middle to length characters: the head, "...", the tail.
_KuString CutMiddle(const _KuString& text, int length)
{
    const std::size_t head = static_cast<std::size_t>((length - 2) / 2);
    const std::size_t tail = static_cast<std::size_t>(length) - head - 3;
    return text.substr(0, head) + u"..." + text.substr(text.size() - tail);
}

} // namespace

HRESULT KuGetUrlScheme(const _KuString& path, _KuString& scheme)
{
    const std::size_t colon = path.find(u':');
    if (colon != _KuString::npos && colon >= 3 && colon <= 7)
        scheme = path.substr(0, colon);
    else
        scheme.clear();
    return KU_S_OK;
}

bool KuIsUrl(const _KuString& path)
{
    _KuString scheme;
    KuGetUrlScheme(path, scheme);
    return scheme == u"http" || scheme == u"https" || scheme == u"ipe";
}

_KuString KuNormalizeSeparators(const _KuString& path)
{
    if (KuIsUrl(path))
        return path;
    _KuString out = path;
    std::replace(out.begin(), out.end(), u'\\', kKuPreferredSeparator);
    return out;
}

HRESULT KuSplitPath(const _KuString& path, _KuString& folder, _KuString& name)
{
    const std::size_t cut = LastSeparator(path);
    if (cut == _KuString::npos) {
        folder.clear();
        name = path;
    } else {
        name = path.substr(cut + 1);
        folder = cut == 1 ? path.substr(0, 1) : path.substr(0, cut + 1);
    }
    return KU_S_OK;
}

HRESULT KuSplitPathAndScheme(const _KuString& path, _KuString& folder, _KuString& name, _KuString& scheme)
{
    KuSplitPath(path, folder, name);
    return KuGetUrlScheme(path, scheme);
}

HRESULT KuSplitFileExtension(const _KuString& path, _KuString& stem, _KuString& extension, bool withoutDot)
{
    const std::size_t dot = path.rfind(u'.');
    const std::size_t separator = LastSeparator(path);
    if (dot == _KuString::npos || (separator != _KuString::npos && separator > dot)) {
        stem = path;
        extension.clear();
        return KU_S_OK;
    }
    stem = path.substr(0, dot);
    extension = path.substr(withoutDot ? dot + 1 : dot);
    return KU_S_OK;
}

HRESULT KuSplitUrlQuery(const _KuString& path, _KuString& before, _KuString& query)
{
    const std::size_t mark = path.find(u'?');
    if (mark == _KuString::npos) {
        before = path;
        query.clear();
    } else {
        before = path.substr(0, mark);
        query = path.substr(mark + 1);
    }
    return KU_S_OK;
}

HRESULT KuStripUrlQuery(const _KuString& path, _KuString& before)
{
    _KuString query;
    return KuSplitUrlQuery(path, before, query);
}

HRESULT KuGetRootPath(const _KuString& path, _KuString& root)
{
    const _KuString normal = KuNormalizeSeparators(path);
    const std::size_t colon = UrlSeparator(normal);
    if (colon != _KuString::npos) {
        const std::size_t hostStart = colon + 3;
        std::size_t hostEnd = hostStart;
        while (hostEnd < normal.size() && !KuIsSeparator(normal[hostEnd]))
            ++hostEnd;
        root = normal.substr(0, colon) + u"://" + normal.substr(hostStart, hostEnd - hostStart) + u"/";
        return KU_S_OK;
    }
    if (normal.empty() || normal[0] != u'/') {
        root.clear();
        return KU_E_FAIL;
    }
    KuMountEntry mount;
    std::string point = "/";
    if (KuFindMount(KuReadMountTable(), LexicallyNormal(ToUtf8(normal)), mount))
        point = mount.mountPoint;
    if (point.back() != '/')
        point += '/';
    root = FromUtf8(point);
    return KU_S_OK;
}

_KuString KuCombinePath(const _KuString& folder, const _KuString& name, bool force)
{
    if (folder.empty())
        return name;
    if (name.empty())
        return folder;
    const std::size_t colon = name.find(u':');
    if (colon != _KuString::npos && colon >= 3)
        return name;
    if (!force && KuIsSeparator(name[0]))
        return name;
    _KuString joined = folder;
    if (joined.back() == u':')
        joined += kKuPreferredSeparator;
    if (!KuIsSeparator(joined.back()) && !KuIsSeparator(name[0]))
        joined += kKuPreferredSeparator;
    return joined + name;
}

int KuAppendWithinMaxPath(_KuString& result, const char16_t* folderText, const char16_t* nameText)
{
    const _KuString folder = folderText ? folderText : u"";
    _KuString name = nameText ? nameText : u"";
    const bool addSeparator = !folder.empty() && !KuIsSeparator(folder.back());
    const std::size_t folderLength = folder.size() + (addSeparator ? 1 : 0);
    int cut = 0;
    if (folderLength + name.size() + 1 > static_cast<std::size_t>(kKuMaxPath)) {
        cut = 1;
        const std::size_t excess = folderLength + name.size() + 1 - kKuMaxPath;
        std::vector<std::size_t> brackets;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (name[i] == u'(' || name[i] == u'<')
                brackets.push_back(i);
        }
        std::size_t point;
        if (brackets.size() >= 2)
            point = brackets[brackets.size() - 2];
        else if (brackets.size() == 1)
            point = brackets[0];
        else
            point = std::min(name.find(u'.'), name.size());
        if (point >= excess)
            name.erase(point - excess, excess);
    }
    result = folder;
    if (addSeparator)
        result += kKuPreferredSeparator;
    result += name;
    return cut;
}

_KuString KuAddTrailingBackslash(const _KuString& path)
{
    if (path.empty())
        return path;
    _KuString out = KuNormalizeSeparators(path);
    if (!KuIsSeparator(out.back()))
        out += kKuPreferredSeparator;
    return out;
}

_KuString KuAddExtension(const _KuString& name, const _KuString& extension)
{
    if (extension.empty())
        return name;
    return extension[0] == u'.' ? name + extension : name + u"." + extension;
}

_KuString KuReplaceExtension(const _KuString& path, const _KuString& extension)
{
    const _KuString name = FileNamePart(path);
    const std::size_t dot = ExtensionDot(name);
    _KuString out = dot == _KuString::npos ? path : _KuString(path.substr(0, path.size() - name.size() + dot));
    if (!extension.empty()) {
        if (extension[0] != u'.')
            out += u'.';
        out += extension;
    }
    return out;
}

_KuString KuGetParentFolder(const _KuString& path)
{
    const _KuString normal = KuNormalizeSeparators(path);
    std::size_t end = normal.size();
    if (end > 0 && !KuIsSeparator(normal[end - 1])) {
        const std::size_t cut = LastSeparator(normal);
        if (cut == _KuString::npos)
            return {};
        end = cut + 1;
    }
    // Trailing separators go, but a lone root stays.
    while (end > 1 && KuIsSeparator(normal[end - 1]))
        --end;
    return normal.substr(0, end);
}

_KuString KuGetFileName(const _KuString& path)
{
    const _KuString name = FileNamePart(path);
    return name == u"." ? _KuString() : name;
}

_KuString KuGetFileStem(const _KuString& path)
{
    const _KuString name = KuGetFileName(path);
    const std::size_t dot = ExtensionDot(name);
    return dot == _KuString::npos ? name : _KuString(name.substr(0, dot));
}

_KuString KuGetExtension(const _KuString& path)
{
    const _KuString name = FileNamePart(path);
    const std::size_t dot = ExtensionDot(name);
    return dot == _KuString::npos ? _KuString() : name.substr(dot);
}

KuPathParts KuSplitPathParts(const _KuString& path)
{
    return KuPathParts{KuGetParentFolder(path), KuGetFileStem(path), KuGetExtension(path)};
}

bool KuIsDotName(const _KuString& path)
{
    const _KuString name = KuGetFileName(path);
    return !name.empty() && name[0] == u'.';
}

bool KuFitsMaxPath(const _KuString& path)
{
    if (KuIsUrl(path))
        return true;
    if (path.size() > static_cast<std::size_t>(kKuMaxPath - 1))
        return false;
    std::size_t run = 0;
    for (char16_t unit : path) {
        run = KuIsSeparator(unit) ? 0 : run + 1;
        if (run > static_cast<std::size_t>(kKuMaxPath))
            return false;
    }
    return true;
}

int KuComparePaths(const _KuString& a, const _KuString& b, bool ignoreCase, bool normalize)
{
    _KuString left = normalize ? KuNormalizeTextC(a) : a;
    _KuString right = normalize ? KuNormalizeTextC(b) : b;
    if (ignoreCase) {
        KuToUpper(left);
        KuToUpper(right);
    }
    const int order = left.compare(right);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int KuComparePathsNoCase(const _KuString& a, const _KuString& b)
{
    return KuComparePaths(a, b, true, false);
}

_KuString KuToUpperPath(const _KuString& path)
{
    _KuString upper = path;
    KuToUpper(upper);
    return upper;
}

HRESULT KuShortenPath(const _KuString& path, _KuString& result, int maxLength)
{
    if (maxLength <= 4)
        return KU_E_FAIL;
    if (path.size() < static_cast<std::size_t>(maxLength)) {
        result = path;
        return KU_S_OK;
    }
    if (LastSeparator(path) == _KuString::npos) {
        result = CutMiddle(path, maxLength);
        return KU_S_OK;
    }
    _KuString folder, name;
    KuSplitPath(path, folder, name);
    if (name.size() + 5 < static_cast<std::size_t>(maxLength)) {
        const int folderLength = maxLength - 1 - static_cast<int>(name.size());
        if (folder.size() > static_cast<std::size_t>(folderLength))
            folder = CutMiddle(folder, folderLength);
        KuAppendWithinMaxPath(result, folder.c_str(), name.c_str());
    }
    return KU_S_OK;
}

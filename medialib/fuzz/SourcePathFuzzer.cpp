// Byte-source paths of any UTF-16 text: the query split gives back the path,
// and a network address that is not text fails without a request.
#include <cstdint>
#include <cstdlib>

#include "IpeByteStream.h"
#include "fs/KuPath.h"

static bool HasLoneSurrogate(const _KuString& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return true;
    }
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    _KuString path;
    for (size_t i = 0; i + 1 < size; i += 2)
        path.push_back(char16_t(data[i] | data[i + 1] << 8));
    _KuString before, after;
    KuSplitUrlQuery(path, before, after);
    const bool split = path.find(u'?') != _KuString::npos;
    if ((split ? before + u"?" + after : before) != path)
        std::abort();
    // "ipe:" addresses reach real servers; their text is fuzzed on its own.
    // "http:" and "https:" are real sources now: only a URL that is not
    // UTF-16 text (a lone surrogate) is opened here, and it must fail before
    // any request is made. "ftp:" is no source at all.
    for (const char16_t* scheme : {u"http:", u"https:", u"ftp:"}) {
        if (path.compare(0, std::char_traits<char16_t>::length(scheme), scheme) != 0 ||
            path.find(u'\0') != _KuString::npos)
            continue;
        if (scheme[0] != u'f' && !HasLoneSurrogate(path))
            continue;
        if (IpeFileHandle* handle = IpeOpen(path.c_str(), false)) {
            IpeClose(handle);
            std::abort();
        }
    }
    return 0;
}

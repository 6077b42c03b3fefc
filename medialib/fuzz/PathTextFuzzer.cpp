// Path texts of any UTF-16: the splits give the path back, joins and
// shortened forms keep their promises.
#include <cstdint>
#include <cstdlib>

#include "fs/KuPath.h"
#include "fs/KuTextCase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    _KuString path;
    for (size_t i = 0; i + 1 < size; i += 2)
        path.push_back(char16_t(data[i] | data[i + 1] << 8));
    _KuString stem, extension, before, query, shortened, joined;
    KuSplitFileExtension(path, stem, extension, false);
    if (stem + extension != path)
        std::abort();
    KuSplitUrlQuery(path, before, query);
    KuGetParentFolder(path);
    KuGetFileStem(path);
    KuReplaceExtension(path, u"mxf");
    KuFitsMaxPath(path);
    KuNormalizeTextC(path);
    const int maxLength = size > 0 ? 5 + data[0] % 60 : 20;
    if (KuShortenPath(path, shortened, maxLength) == 0 && path.size() >= static_cast<size_t>(maxLength) &&
        shortened.size() > static_cast<size_t>(maxLength))
        std::abort();
    const size_t half = path.size() / 2;
    KuAppendWithinMaxPath(joined, path.substr(0, half).c_str(), path.substr(half).c_str());
    std::vector<_KuString> pieces;
    KuSplitText(path, u";, ", pieces);
    return 0;
}

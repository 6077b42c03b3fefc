#include "streams/OpenByteStream.h"

#include "fs/FileSystem.h"

std::shared_ptr<CIpeByteStream> OpenByteStream(const _KuString& path)
{
    _KuString root;
    uint32_t kind = kFsUnknown;
    if (KuGetRootPath(path, root) >= 0)
        KuGetFileSystemKind(root, kind);
    // Disc-media volumes need a stream of their own, not offered yet.
    if (kind == kFsQuenmarFS || kind == kFsQuenmarVFS || kind == 16)
        return nullptr;
    return std::make_shared<CIpeByteStream>(path.c_str(), false);
}

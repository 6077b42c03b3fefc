// The library's exported entry points and the out-of-line destructors that
// anchor the exported interfaces' virtual tables.
#include <new>

#include "KuFileIo.h"
#include "fileio/CKuFileIo.h"

namespace ku_fileio {
IKuFileIo::~IKuFileIo() = default;
IKuFileIoBuf::~IKuFileIoBuf() = default;
IKuFileIo_BufferPtr::~IKuFileIo_BufferPtr() = default;
IRendererProxy::~IRendererProxy() = default;
} // namespace ku_fileio

extern "C" KU_FILEIO_API int GetFileIOInstance(ku_fileio::IKuFileIo** out)
{
    if (!out)
        return -1;
    try {
        *out = new CKuFileIo();
    } catch (const std::bad_alloc&) {
        *out = nullptr;
        return -2;
    }
    return 0;
}

extern "C" KU_FILEIO_API int ReleaseFileIOInstance(ku_fileio::IKuFileIo* instance)
{
    if (!instance)
        return -1;
    delete instance;
    return 0;
}

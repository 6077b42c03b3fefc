// A reader class of the tests: raw picture files named "<name>_<W>x<H>.<type>"
// with type bgra, argb16, v210 or i420, read through the shared byte
// streams. A reader delivers only its file's own pixel type. Names holding
// "_audio" also have 2-channel float audio at 48 kHz, 1920 sample frames
// per frame; per-frame "LTC" words come from ltcOf when it is set.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "fileio/BuiltInClasses.h"
#include "fileio/CKuFileIOManager.h"
#include "fileio/FIOHost.h"

class RawReadFileClass : public BuiltInReadFileClass, public std::enable_shared_from_this<RawReadFileClass>
{
public:
    RawReadFileClass();

    bool CanRead(const uint8_t* head, uint32_t length, const _KuString& name) override;
    HRESULT OpenFileWithPool(std::shared_ptr<IKuReadFile>& out, const _KuString& path,
                             std::shared_ptr<IBufferPool> pool) override;

    std::function<bool(int64_t frame, int32_t& word)> ltcOf;
    // The video stream made last, for tests that watch or steer it.
    std::weak_ptr<class TestVideoStream> lastStream;
    // Frames whose read throws, as a failing decoder might.
    int64_t throwingFrame = -1;

    static const GUID& Id();
    // A new file I/O host with this class added.
    static std::shared_ptr<CKuFileIOManager> MakeHost(const std::shared_ptr<RawReadFileClass>& rawClass);

private:
    BuiltInClassInfo m_info;
};

// The reader class of the decoding pipeline for MXF, QuickTime/MP4 and AVI
// files: accepts a file
// by its extension and the codec of its first video (or audio) stream and
// opens it as an IPEReadFile.
#pragma once

#include <memory>

#include "fileio/KuFileClasses.h"

class IPEVideoDecoderPool;

class IPEReadFileClass : public IKuReadFileClass, public std::enable_shared_from_this<IPEReadFileClass>
{
public:
    IPEReadFileClass() = default;

    HRESULT Init(std::shared_ptr<IPEVideoDecoderPool> pool);

    HRESULT GetClassID(GUID* id) override;
    HRESULT GetRenderClassID(GUID* id) override;
    int32_t GetMediaKinds() override { return 3; }
    int32_t GetClassAttribute() override { return 2; }
    HRESULT GetFileTypeInfo(FileTypeInfo& info) override;
    bool CanRead(const uint8_t* head, uint32_t headLength, const _KuString& name) override;
    bool ReservedSlot7(std::shared_ptr<void> unused) override;
    HRESULT OpenFile(std::shared_ptr<IKuReadFile>& out, const _KuString& path) override;
    HRESULT OpenFileWithPool(std::shared_ptr<IKuReadFile>& out, const _KuString& path,
                             std::shared_ptr<IBufferPool> pool) override;

private:
    // Parses the file with the media model and looks at its codecs.
    bool Probe(const _KuString& path);

    std::shared_ptr<IPEVideoDecoderPool> m_decoderPool;
};

// The class ids the registry knows this class by.
const GUID& IpeReaderClassId();
const GUID& IpeCollectionClassId();

// The reader class of MPEG transport streams (188-byte packets, or 192 with
// a 4-byte prefix) whose video is MPEG-2 or AVC: accepts a file by its
// extension or, for ".ts" and unknown names, by the first program map in
// its head, and opens it as an M2TSReadFile. Owns the reader service every
// file and stream of the class shares.
#pragma once

#include <memory>

#include "fileio/KuFileClasses.h"

class TsReaderService;

// The content probe: true when the first complete program map of the head
// lists video and audio the reader decodes.
bool SniffTransportStream(const uint8_t* buffer, uint32_t length);

class M2TSReadFileClass : public IKuReadFileClass, public std::enable_shared_from_this<M2TSReadFileClass>
{
public:
    M2TSReadFileClass();
    ~M2TSReadFileClass() override;
    M2TSReadFileClass(const M2TSReadFileClass&) = delete;
    M2TSReadFileClass& operator=(const M2TSReadFileClass&) = delete;

    static const GUID& ClassId();
    // The service is made here; both decoder modules must load.
    HRESULT Initialize(std::shared_ptr<IPEVideoDecoderPool> decoderPool);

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

    TsReaderService* Service() const { return m_service.get(); }

private:
    std::shared_ptr<IPEVideoDecoderPool> m_decoderPool;
    std::unique_ptr<TsReaderService> m_service;
};

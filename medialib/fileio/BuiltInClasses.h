// The library's reader and renderer classes as the registry lists them:
// identity, media kinds and file types. Until a format's reader or writer is
// in the library its class is listed from this table and accepts no file
// and writes none.
#pragma once

#include <memory>
#include <vector>

#include "fileio/KuFileClasses.h"

class IPEVideoDecoderPool;

struct BuiltInClassInfo
{
    const char* name;
    GUID classId;
    // The class of the other direction; the class's own id when none.
    GUID partnerId;
    int32_t mediaKinds;
    int32_t classAttribute;
    std::vector<const char16_t*> typeIds;
    std::vector<const char16_t*> extensions;
    const char16_t* displayName;
};

class BuiltInReadFileClass : public IKuReadFileClass
{
public:
    explicit BuiltInReadFileClass(const BuiltInClassInfo& info) : m_info(info) {}

    // Readers that decode keep the pool; these keep nothing.
    HRESULT Initialize(const std::shared_ptr<IPEVideoDecoderPool>& pool);
    const char* Name() const { return m_info.name; }

    HRESULT GetClassID(GUID* id) override;
    HRESULT GetRenderClassID(GUID* id) override;
    int32_t GetMediaKinds() override { return m_info.mediaKinds; }
    int32_t GetClassAttribute() override { return m_info.classAttribute; }
    HRESULT GetFileTypeInfo(FileTypeInfo& info) override;
    bool CanRead(const uint8_t* head, uint32_t headLength, const _KuString& name) override;
    bool ReservedSlot7(std::shared_ptr<void> unused) override;
    HRESULT OpenFile(std::shared_ptr<IKuReadFile>& out, const _KuString& path) override;
    HRESULT OpenFileWithPool(std::shared_ptr<IKuReadFile>& out, const _KuString& path,
                             std::shared_ptr<IBufferPool> pool) override;

private:
    const BuiltInClassInfo& m_info;
};

class BuiltInRenderFileClass : public IKuRenderFileClass
{
public:
    explicit BuiltInRenderFileClass(const BuiltInClassInfo& info) : m_info(info) {}

    const char* Name() const { return m_info.name; }

    HRESULT GetClassID(GUID* id) override;
    HRESULT GetReadClassID(GUID* id) override;
    int32_t GetMediaKinds() override { return m_info.mediaKinds; }
    HRESULT GetCapabilities(const std::shared_ptr<IParameterList>& list) override;
    HRESULT GetFileTypeInfo(FileTypeInfo& info) override;
    int32_t GetClassAttribute() override { return m_info.classAttribute; }
    HRESULT GetTemplates(std::vector<KuRenderTemplate>& templates) override;
    HRESULT MakeSettings(std::shared_ptr<IParameterList>& settings, const std::shared_ptr<IParameterList>& input,
                         int32_t flags) override;
    HRESULT CreateRenderFile(std::shared_ptr<IKuRenderFile>& out, const std::vector<KuRenderTarget>& targets,
                             const std::vector<std::shared_ptr<IKuReadAudioStream>>& audio,
                             const std::vector<std::shared_ptr<IKuReadVideoStream>>& video) override;
    HRESULT GetCompatibleAudioFormat(KuAudioRenderFormat& out, const KuAudioRenderFormat& wanted) override;
    HRESULT GetAudioFormats(std::vector<KuAudioRenderFormat>& formats) override;
    HRESULT GetFormatConstraints(std::shared_ptr<IKuFormatConstraints>& out) override;
    HRESULT CreateAudioRenderFile(std::shared_ptr<IKuRenderFile>& out, const _KuString& path,
                                  const KuAudioRenderFormat& format, std::shared_ptr<IKuReadAudioStream> source,
                                  _KuString extra) override;

private:
    const BuiltInClassInfo& m_info;
};

// The render class of a format whose render files the library writes; the
// built-in stand-in for every other format.
std::shared_ptr<IKuRenderFileClass> MakeRenderFileClass(const BuiltInClassInfo& info);

// Registration order of a full rebuild, without the handler collection's.
const std::vector<BuiltInClassInfo>& MediaReaderClasses();
const std::vector<BuiltInClassInfo>& CoreReaderClasses();
const std::vector<BuiltInClassInfo>& MediaRendererClasses();
const std::vector<BuiltInClassInfo>& CoreRendererClasses();
// The AIFF classes of the AIFF handler collection.
const BuiltInClassInfo& AiffReaderClass();
const BuiltInClassInfo& AiffRendererClass();
// The two renderers a file I/O host adds after its rebuild.
const BuiltInClassInfo& WebMRendererClass();
const BuiltInClassInfo& SpeechRecognitionDataRendererClass();

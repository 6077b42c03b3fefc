// The interfaces every file format of the library is reached through:
// reader and renderer classes, open read files, render files with their
// progress sink, audio format constraints, class collections, and the
// registry as the application sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "fileio/KuReadStream.h"
#include "fileio/KuResultCodes.h"
#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

class IBufferPool;
class IImagePool;
class IParameterList;
class IPEVideoDecoderPool;
class KuPropertyMap;
// Records of the registry and of the render presets, defined with them.
struct FileTypeEntry;
struct FileIOManagerSettings;
// One render template: a settings list a render class offers.
struct KuRenderTemplate
{
    std::shared_ptr<IParameterList> settings;
};

// One file format as a class describes it.
struct FileFormatInfo
{
    _KuString displayName;
    std::vector<_KuString> typeIds;
    // Without the dot; reader classes give them in lower case.
    std::vector<_KuString> extensions;
    // Filled by no class of the library; kept for the record's shape.
    std::vector<_KuString> furtherList1;
    std::vector<_KuString> furtherList2;
    _KuString furtherText;
};

struct FileTypeInfo : FileFormatInfo
{
    std::vector<FileFormatInfo> subFormats;
};

struct KuAudioRenderFormat
{
    KuAudioStreamDesc desc;
    // The encoder's four-character id; 0 when stored uncompressed.
    uint32_t encoderFormatId = 0;
    uint32_t flags = 0;
    uint32_t bitRate = 0;
    // Encoder settings of the renderer; everyone else copies them unchanged.
    uint8_t encoderSettings[20] = {};
};

struct KuVideoOutputInfo
{
    uint8_t flags[3] = {0, 0, 0};
    // Library pixel types the video can be delivered in, I420 first.
    std::vector<int32_t> pixelTypes;
};

struct KuRenderTarget
{
    _KuString path;
    std::shared_ptr<IParameterList> settings;
};

class IKuReadFile;
class IKuRenderFile;
class IKuRenderFileClass;

class IKuReadFileClass
{
public:
    virtual ~IKuReadFileClass() = default;
    virtual HRESULT GetClassID(GUID* id) = 0;
    // The renderer class of the same format; the class's own id without one.
    virtual HRESULT GetRenderClassID(GUID* id) = 0;
    virtual int32_t GetMediaKinds() = 0;
    virtual int32_t GetClassAttribute() = 0;
    // Appends the class's formats; a failure keeps the class out of the
    // registry.
    virtual HRESULT GetFileTypeInfo(FileTypeInfo& info) = 0;
    // head holds up to 0x80000 first bytes of the file. name is the full
    // path, or only the extension; it may hold no ".".
    virtual bool CanRead(const uint8_t* head, uint32_t headLength, const _KuString& name) = 0;
    // Called by nobody; every class answers false.
    virtual bool ReservedSlot7(std::shared_ptr<void> unused) = 0;
    virtual HRESULT OpenFile(std::shared_ptr<IKuReadFile>& out, const _KuString& path) = 0;
    // The pool may be empty.
    virtual HRESULT OpenFileWithPool(std::shared_ptr<IKuReadFile>& out, const _KuString& path,
                                     std::shared_ptr<IBufferPool> pool) = 0;
};

class IKuReadFile
{
public:
    virtual HRESULT Close() = 0;
    virtual bool IsOpen() = 0;
    virtual HRESULT Open() = 0;
    virtual HRESULT GetPath(_KuString& path) = 0;
    virtual int64_t GetDuration() = 0;
    virtual uint32_t GetFileType() = 0;
    virtual HRESULT GetAudioFormat(KuAudioRenderFormat& format) = 0;
    virtual int32_t GetAudioStreamCount() = 0;
    virtual HRESULT GetAudioStream(std::shared_ptr<IKuReadAudioStream>& out, int32_t index) = 0;
    virtual int32_t GetVideoStreamCount() = 0;
    virtual HRESULT GetVideoStream(std::shared_ptr<IKuReadVideoStream>& out, uint32_t index,
                                   const StreamDecodeOptions* request, std::shared_ptr<IImagePool> pool) = 0;
    virtual HRESULT GetVideoOutputInfo(KuVideoOutputInfo& info) = 0;
    virtual HRESULT GetMetadataParameters(const std::shared_ptr<IParameterList>& target, int32_t flags) = 0;
    virtual HRESULT GetMetadata(KuPropertyMap& metadata) = 0;
    // Only while closed: KU_E_FILE_OPEN otherwise.
    virtual HRESULT MoveTo(const _KuString& newPath) = 0;
    virtual std::shared_ptr<IKuReadFileClass> GetReadFileClass() = 0;

protected:
    ~IKuReadFile() = default;
};

class IKuProgress
{
public:
    virtual HRESULT ReservedSlot0() = 0;
    virtual uint64_t GetPosition() = 0;
    virtual HRESULT Cancel() = 0;
    // KU_E_CANCELLED once cancelled; render files stop on a negative result.
    virtual HRESULT SetPosition(uint64_t position) = 0;
    virtual HRESULT ReservedSlot4() = 0;
    virtual HRESULT ReservedSlot5() = 0;
    virtual HRESULT ReservedSlot6() = 0;

protected:
    ~IKuProgress() = default;
};

class IKuRenderFile
{
public:
    virtual std::shared_ptr<IKuRenderFileClass> GetRenderFileClass() = 0;
    virtual HRESULT GetPath(_KuString& path) = 0;
    virtual HRESULT GetSettings(const std::shared_ptr<IParameterList>& target) = 0;
    virtual HRESULT Render(IKuProgress* progress) = 0;
    virtual ~IKuRenderFile() = default;
};

struct KuBitRateRange
{
    int32_t low = 0;
    int32_t high = 0;
};

struct KuChannelLayout
{
    int32_t index = 0;
    uint32_t channelMask = 0;
    _KuString name;
};

class IKuFormatConstraints
{
public:
    virtual HRESULT GetFormatIDs(std::vector<uint32_t>& ids) = 0;
    virtual HRESULT GetBitRateRanges(std::vector<KuBitRateRange>& ranges, const KuAudioRenderFormat& format) = 0;
    // KU_S_ANY_SAMPLE_RATE with an empty list when any rate is accepted.
    virtual HRESULT GetSampleRates(std::vector<int32_t>& rates, const KuAudioRenderFormat& format) = 0;
    virtual HRESULT GetBitDepths(std::vector<int32_t>& depths) = 0;
    virtual HRESULT GetSampleFormatFlags(std::vector<int32_t>& flags, const KuAudioRenderFormat& format) = 0;
    // KU_S_ANY_CHANNEL_COUNT with an empty list when any count is accepted.
    virtual HRESULT GetChannelCounts(std::vector<int32_t>& counts) = 0;
    virtual HRESULT GetChannelLayouts(std::vector<KuChannelLayout>& layouts) = 0;
    virtual ~IKuFormatConstraints() = default;
};

class IKuRenderFileClass
{
public:
    virtual HRESULT GetClassID(GUID* id) = 0;
    virtual HRESULT GetReadClassID(GUID* id) = 0;
    virtual int32_t GetMediaKinds() = 0;
    virtual HRESULT GetCapabilities(const std::shared_ptr<IParameterList>& list) = 0;
    virtual HRESULT GetFileTypeInfo(FileTypeInfo& info) = 0;
    virtual int32_t GetClassAttribute() = 0;
    virtual HRESULT GetTemplates(std::vector<KuRenderTemplate>& templates) = 0;
    virtual HRESULT MakeSettings(std::shared_ptr<IParameterList>& settings,
                                 const std::shared_ptr<IParameterList>& input, int32_t flags) = 0;
    virtual HRESULT CreateRenderFile(std::shared_ptr<IKuRenderFile>& out, const std::vector<KuRenderTarget>& targets,
                                     const std::vector<std::shared_ptr<IKuReadAudioStream>>& audio,
                                     const std::vector<std::shared_ptr<IKuReadVideoStream>>& video) = 0;
    virtual HRESULT GetCompatibleAudioFormat(KuAudioRenderFormat& out, const KuAudioRenderFormat& wanted) = 0;
    virtual HRESULT GetAudioFormats(std::vector<KuAudioRenderFormat>& formats) = 0;
    virtual HRESULT GetFormatConstraints(std::shared_ptr<IKuFormatConstraints>& out) = 0;
    virtual HRESULT CreateAudioRenderFile(std::shared_ptr<IKuRenderFile>& out, const _KuString& path,
                                          const KuAudioRenderFormat& format,
                                          std::shared_ptr<IKuReadAudioStream> source, _KuString extra) = 0;
    virtual ~IKuRenderFileClass() = default;
};

class IKuFileIOHandlerCollection
{
public:
    virtual HRESULT GetCollectionID(GUID* id) = 0;
    virtual HRESULT GetName(_KuString& name) = 0;
    virtual HRESULT GetReadClassIDs(std::vector<GUID>& ids) = 0;
    // KU_E_INVALIDARG for an id the collection does not offer.
    virtual HRESULT CreateReadClass(std::shared_ptr<IKuReadFileClass>& out, const GUID& id) = 0;
    virtual HRESULT GetRenderClassIDs(std::vector<GUID>& ids) = 0;
    virtual HRESULT CreateRenderClass(std::shared_ptr<IKuRenderFileClass>& out, const GUID& id) = 0;
    virtual ~IKuFileIOHandlerCollection() = default;
};

// What every collection shares: its id, name and the ids it offers.
class KuFileIOHandlerCollectionImpl : public IKuFileIOHandlerCollection
{
public:
    KuFileIOHandlerCollectionImpl(const GUID& id, _KuString name, std::vector<GUID> readClassIds,
                                  std::vector<GUID> renderClassIds);

    HRESULT GetCollectionID(GUID* id) override;
    HRESULT GetName(_KuString& name) override;
    HRESULT GetReadClassIDs(std::vector<GUID>& ids) override;
    HRESULT GetRenderClassIDs(std::vector<GUID>& ids) override;

protected:
    bool OffersReadClass(const GUID& id) const;
    bool OffersRenderClass(const GUID& id) const;

private:
    GUID m_id;
    _KuString m_name;
    std::vector<GUID> m_readClassIds;
    std::vector<GUID> m_renderClassIds;
};

class IKuFileIOMgrForApp
{
public:
    virtual HRESULT Initialize(bool checkExtensions, bool audioOnly) = 0;
    virtual HRESULT InitializeWithSettings(FileIOManagerSettings settings) = 0;
    // 0, or KU_E_NO_CLASS when no class has the id.
    virtual HRESULT GetReadFileClass(std::shared_ptr<IKuReadFileClass>& out, const GUID* classId) = 0;
    virtual HRESULT GetRenderFileClass(std::shared_ptr<IKuRenderFileClass>& out, const GUID* classId) = 0;
    virtual bool CanOpenFile(const _KuString& path) = 0;
    virtual bool IsExtensionSupported(const _KuString& extension) = 0;
    virtual HRESULT OpenFile(std::shared_ptr<IKuReadFile>& out, const _KuString& path) = 0;
    virtual HRESULT OpenFileWithPool(std::shared_ptr<IKuReadFile>& out, const _KuString& path,
                                     std::shared_ptr<IBufferPool> pool) = 0;
    // which: 1 readers, 2 renderers.
    virtual HRESULT GetFileTypes(std::vector<FileTypeEntry>& out, int32_t mediaKindMask, int32_t which) = 0;
    virtual HRESULT GetRenderClassIDForAudioFileType(GUID* out, uint32_t audioFileType) = 0;
    virtual HRESULT GetRenderClassIDForReadFile(GUID* out, const std::shared_ptr<IKuReadFile>& file) = 0;
    virtual void ForEachReadFileClass(const std::function<void(IKuReadFileClass*)>& visit) = 0;
    virtual void ForEachRenderFileClass(const std::function<void(IKuRenderFileClass*)>& visit) = 0;
    virtual void SetRenderFileClassEnabled(IKuRenderFileClass* renderClass, bool enabled) = 0;
    virtual void SetReadFileClassEnabled(IKuReadFileClass* readClass, bool enabled) = 0;
    virtual bool GetRenderFileClassEnabled(IKuRenderFileClass* renderClass) = 0;
    virtual bool GetReadFileClassEnabled(IKuReadFileClass* readClass) = 0;

protected:
    ~IKuFileIOMgrForApp() = default;
};

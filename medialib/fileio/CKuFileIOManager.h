// The registry of reader and renderer classes: the built-in classes in
// their order, lookup by class id, the file types they describe, and the
// choice of a reader for a file from its first bytes and its extension.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "fileio/KuFileClasses.h"

class IPEVideoDecoderPool;
class CIpeByteStream;

// One row of GetFileTypes.
struct FileTypeEntry
{
    _KuString displayName;
    std::vector<_KuString> typeIds;
    std::vector<_KuString> extensions;
    GUID classId{};
    int32_t mediaKinds = 0;
    // 0 for the class's main format, 1, 2, ... for its sub-formats.
    int32_t formatIndex = 0;
};

struct FileIOManagerSettings
{
    bool checkExtensions = false;
    bool audioOnly = false;
    uint8_t decodeOption = 0;
    std::shared_ptr<IParameterList> appSettings;
};

// The settings a registry initialised with settings leaves for the whole
// process: the readers' decode option and the application's settings.
struct FileIOProcessSettings
{
    uint8_t decodeOption = 0;
    std::shared_ptr<IParameterList> appSettings;
};
FileIOProcessSettings GetFileIOProcessSettings();

// Bytes of a file's head the reader classes are shown.
constexpr uint32_t kReaderChoiceHeadBytes = 0x80000;

// True when the registry never hands a file with this head to a reader
// (some RIFF and W64 forms, MIDI files, RIFF headers of size 0).
bool IsRefusedFileHead(const uint8_t* head, uint32_t length);

class CKuFileIOManager : public IKuFileIOMgrForApp
{
public:
    CKuFileIOManager();
    virtual ~CKuFileIOManager();
    CKuFileIOManager(const CKuFileIOManager&) = delete;
    CKuFileIOManager& operator=(const CKuFileIOManager&) = delete;

    HRESULT Initialize(bool checkExtensions, bool audioOnly) override;
    HRESULT InitializeWithSettings(FileIOManagerSettings settings) override;
    HRESULT GetReadFileClass(std::shared_ptr<IKuReadFileClass>& out, const GUID* classId) override;
    HRESULT GetRenderFileClass(std::shared_ptr<IKuRenderFileClass>& out, const GUID* classId) override;
    bool CanOpenFile(const _KuString& path) override;
    bool IsExtensionSupported(const _KuString& extension) override;
    HRESULT OpenFile(std::shared_ptr<IKuReadFile>& out, const _KuString& path) override;
    HRESULT OpenFileWithPool(std::shared_ptr<IKuReadFile>& out, const _KuString& path,
                             std::shared_ptr<IBufferPool> pool) override;
    HRESULT GetFileTypes(std::vector<FileTypeEntry>& out, int32_t mediaKindMask, int32_t which) override;
    HRESULT GetRenderClassIDForAudioFileType(GUID* out, uint32_t audioFileType) override;
    HRESULT GetRenderClassIDForReadFile(GUID* out, const std::shared_ptr<IKuReadFile>& file) override;
    void ForEachReadFileClass(const std::function<void(IKuReadFileClass*)>& visit) override;
    void ForEachRenderFileClass(const std::function<void(IKuRenderFileClass*)>& visit) override;
    void SetRenderFileClassEnabled(IKuRenderFileClass* renderClass, bool enabled) override;
    void SetReadFileClassEnabled(IKuReadFileClass* readClass, bool enabled) override;
    bool GetRenderFileClassEnabled(IKuRenderFileClass* renderClass) override;
    bool GetReadFileClassEnabled(IKuReadFileClass* readClass) override;

    // Appends a class under keyId with its file types; the class's
    // GetFileTypeInfo result, and the class is left out when it fails.
    HRESULT AddReadClass(const std::shared_ptr<IKuReadFileClass>& readClass, const GUID& keyId);
    HRESULT AddRenderClass(const std::shared_ptr<IKuRenderFileClass>& renderClass, const GUID& keyId);

    // The reader class for a file; the stream opened for its head stays
    // with the caller so the class opens the same one.
    HRESULT ChooseReadClass(const _KuString& path, GUID& classId, std::shared_ptr<CIpeByteStream>& stream);

private:
    template <typename Class>
    struct ClassEntry
    {
        std::shared_ptr<Class> classObject;
        GUID keyId{};
        GUID classId{};
        _KuString displayName;
        std::vector<_KuString> typeIds;
        std::vector<_KuString> extensions;
        std::vector<FileFormatInfo> subFormats;
        int32_t mediaKinds = 0;
        int32_t classAttribute = -1;
        // Flipped by Set...Enabled while other threads choose readers.
        std::shared_ptr<std::atomic<bool>> enabled = std::make_shared<std::atomic<bool>>(true);
    };
    using ReadEntry = ClassEntry<IKuReadFileClass>;
    using RenderEntry = ClassEntry<IKuRenderFileClass>;

    // Describes a reader or renderer class and appends it to its list.
    template <typename Class>
    static HRESULT AddClassEntry(const std::shared_ptr<Class>& classObject, const GUID& keyId,
                                 std::vector<ClassEntry<Class>>& list);

    HRESULT RebuildClassLists(bool audioOnly);
    void AddMediaClasses();
    void AddCoreClasses();
    HRESULT AddCollectionClasses(IKuFileIOHandlerCollection& collection, bool readers);
    _KuString ChoicePath(const _KuString& path) const;

    bool m_checkExtensions = false;
    bool m_audioOnly = false;
    bool m_initialised = false;
    std::vector<ReadEntry> m_readClasses;
    std::vector<RenderEntry> m_renderClasses;
    std::shared_ptr<IPEVideoDecoderPool> m_decoderPool;
};

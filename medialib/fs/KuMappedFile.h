// A window of a file mapped into memory, at any byte offset: the mapping
// starts at the page boundary below it and the accessors point at the byte
// asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "fs/KuFile.h"

class KuMappedFile
{
public:
    KuMappedFile() = default;
    explicit KuMappedFile(KuFileOpenInfo& info);
    KuMappedFile(const KuMappedFile&) = delete;
    KuMappedFile& operator=(const KuMappedFile&) = delete;
    ~KuMappedFile();

    void SetParams(KuFileOpenInfo& info);
    // 0; KU_E_UNEXPECTED when mapped already or without parameters; E_FAIL
    // when the window cannot be mapped (a missing file, a window past the
    // end of the file).
    HRESULT Open();
    HRESULT Reopen(KuFileOpenInfo& info);
    // 0 after unmapping; 1 when nothing was mapped.
    HRESULT Close();
    bool IsOpen() const { return m_mapping != nullptr; }
    // Null for a read-only mapping.
    uint8_t* GetData() const;
    const uint8_t* GetConstData() const;
    uint64_t GetSize() const;

    // The mapping offset unit of this machine.
    static int64_t Granularity();

private:
    struct Params
    {
        std::string path;
        bool readOnly = true;
        int64_t offset = 0;
        // All bits set: to the end of the file.
        uint64_t length = ~uint64_t(0);
        int64_t newFileSize = 0;
    };
    struct Mapping
    {
        uint8_t* address = nullptr;
        uint64_t size = 0;
        bool readOnly = true;
    };

    std::unique_ptr<Params> m_params;
    std::unique_ptr<Mapping> m_mapping;
    int64_t m_delta = 0;
};

// The library's buffered file: an owner of a stdio stream opened by wide
// path, with 64-bit positions, under every audio file format.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "fileio/_KuString.h"
#include "platform/WinTypes.h"

// What a caller wants of a file; the open operations change it in place (an
// expected size forces create, create clears read-only).
struct KuFileOpenInfo
{
    const char16_t* path = nullptr;
    bool readOnly = false;
    // Create anew (truncating) and first create the folder when missing.
    bool create = false;
    bool textMode = false;
    // Window length of a mapped file; KuFile ignores it.
    uint64_t mapLength = 0;
    // Taken right after opening when above 0.
    int64_t startOffset = 0;
    // Above 0: created anew, and positioned there just before closing.
    int64_t expectedSize = 0;
};

class KuFile
{
public:
    KuFile() = default;
    explicit KuFile(KuFileOpenInfo& info);
    // The copy is closed: it never shares the stream.
    KuFile(const KuFile& other);
    KuFile& operator=(const KuFile&) = delete;
    ~KuFile();

    void SetOpenInfo(KuFileOpenInfo& info);
    int32_t Open(KuFileOpenInfo& info);
    // 0, KU_E_FS_OPEN_OUTPUT, or the folder-creation failure.
    int32_t Reopen();
    int32_t Close();
    bool IsOpen() const { return m_handle != nullptr; }
    std::FILE* GetHandle() const { return m_handle; }

    // All bits set when closed.
    std::size_t Read(void* destination, std::size_t count);
    std::size_t Write(const void* source, std::size_t count);
    // origin 0 start, 1 current, 2 end. 0 on success; -1 when closed; other
    // non-zero values for a failed or out-of-range seek.
    int Seek(int origin, int64_t offset);
    int64_t Tell();
    int Flush();
    // count UTF-16 units; the units read, -1 when closed.
    int64_t ReadText(_KuString& text, std::size_t count);
    int64_t WriteText(const _KuString& text, bool terminate);
    int64_t WriteWideText(const char16_t* text);
    int64_t WriteNarrowText(const char* text);
    // As UTF-8.
    int64_t WriteString(const char16_t* text);

    const _KuString& Path() const { return m_path; }
    const std::string& Mode() const { return m_mode; }
    int64_t StartOffset() const { return m_startOffset; }
    int64_t ExpectedSize() const { return m_expectedSize; }

private:
    void BuildMode(const KuFileOpenInfo& info);
    int32_t EnsureFolder();

    std::FILE* m_handle = nullptr;
    _KuString m_path;
    std::string m_mode;
    bool m_ensureFolder = false;
    int64_t m_startOffset = 0;
    int64_t m_expectedSize = 0;
};

// The file exists and begins with a zip record signature.
bool KuIsZipFile(const _KuString& path);

// Byte streams over a device volume's provider: KuNetStream reads and seeks
// through a buffer of up to 16 MiB, KuNetOStream writes in blocks of 16 MiB.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <vector>

#include "fileio/_KuString.h"

class IKuVolumeProvider;

class KuNetStreamBuf : public std::streambuf
{
public:
    static constexpr int64_t kMaxBufferSize = 0x1000000;
    // Forward seeks further than this past what was read reopen the file.
    static constexpr int64_t kReopenDistance = 0x5000000;

    KuNetStreamBuf(std::shared_ptr<IKuVolumeProvider> provider, const _KuString& path, uint8_t mode);
    ~KuNetStreamBuf() override;
    bool IsOpened() const { return m_opened; }

protected:
    int_type overflow(int_type c) override;
    int_type underflow() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    int sync() override;

private:
    int64_t CurrentReadPosition() const;
    pos_type Reposition(int64_t position);
    bool Reopen(int64_t position);
    bool Fetch();
    void SetWindow(int64_t position);

    std::shared_ptr<IKuVolumeProvider> m_provider;
    std::vector<char> m_buffer;
    int64_t m_position = 0;
    int64_t m_readEnd = 0;
    int64_t m_bufferStart = 0;
    _KuString m_path;
    int64_t m_fileSize = 0;
    uint64_t m_handle = 0;
    bool m_opened = false;
    uint8_t m_mode = 0;
    bool m_contiguous = true;
};

class KuNetOStreamBuf : public std::streambuf
{
public:
    static constexpr std::size_t kBlockSize = 16777216;

    KuNetOStreamBuf(std::shared_ptr<IKuVolumeProvider> provider, const _KuString& path, uint8_t mode);
    ~KuNetOStreamBuf() override;
    bool IsOpened() const { return m_opened; }

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    std::shared_ptr<IKuVolumeProvider> m_provider;
    _KuString m_path;
    uint64_t m_handle = 0;
    std::vector<char> m_block;
    uint8_t m_mode = 0;
    bool m_opened = false;
};

class KuNetStream : public std::istream
{
public:
    KuNetStream(std::shared_ptr<IKuVolumeProvider> provider, const _KuString& path, uint8_t mode);
    ~KuNetStream() override;

private:
    KuNetStreamBuf* m_buffer;
};

class KuNetOStream : public std::ostream
{
public:
    KuNetOStream(std::shared_ptr<IKuVolumeProvider> provider, const _KuString& path, uint8_t mode);
    ~KuNetOStream() override;

private:
    KuNetOStreamBuf* m_buffer;
};

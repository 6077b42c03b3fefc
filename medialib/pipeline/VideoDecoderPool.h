// The pool of opened camera RAW decoders shared by the frame providers of
// one registry. A caller asks for a decoder for its open parameters and
// gets an idle one opened with the same ones, one reconfigured for them,
// the least recently released one reopened, or a new one; given back, a
// decoder stays open for the next caller. The cap bounds what is kept,
// not what is handed out.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "fileio/KuResultCodes.h"
#include "fileio/_KuString.h"

class RAWDecoder;
struct RAWDecoderInitParams;

// The kind the RAW decoder reports (its codec id); the only kind pooled.
constexpr int32_t kRawDecoderKind = 5;

struct VideoDecoderPoolSettings
{
    int32_t max_RAW_decoders = 8;
    int32_t raw_decoder_mode = 512;
    bool log_behavior = false;
    bool log_init_signature = false;
    bool log_reinit_signature = false;
    bool log_stats = false;

    void SetDefaults();
    // False when the file cannot be read, lacks a key or holds a value of
    // another type (the caller then takes the defaults); a cap outside 0 to
    // 64 is refused the same way.
    bool Load(const std::string& path);
    bool Save(const std::string& path) const;
    static bool PrintFile(const std::string& path);
};
std::ostream& operator<<(std::ostream& out, const VideoDecoderPoolSettings& settings);
std::wostream& operator<<(std::wostream& out, const VideoDecoderPoolSettings& settings);

class IKuVideoDecoderPool
{
public:
    // 0 with an opened decoder, else the failing code and a null decoder.
    virtual HRESULT Acquire(RAWDecoder** out, int32_t kind, const RAWDecoderInitParams* request) = 0;
    // 0, or E_FAIL for a kind the pool does not keep.
    virtual HRESULT Release(int32_t kind, RAWDecoder* decoder) = 0;

protected:
    ~IKuVideoDecoderPool() = default;
};

// Counts of the pool's work; reported on the standard output when the pool
// goes with log_stats set.
struct VideoDecoderPoolStats
{
    uint32_t initSignatures = 0;
    uint32_t reinitSignatures = 0;
    uint32_t requests = 0;
    uint32_t exactHits = 0;
    uint32_t reconfiguredHits = 0;
    uint32_t recycled = 0;
    uint32_t created = 0;
    uint32_t releases = 0;
    uint32_t destroyed = 0;
    uint32_t peakTotal = 0;
};

// The 64-bit hash kept of a signature text: boost's range hash over its
// characters taken as signed bytes.
uint64_t SignatureHash(const std::string& text);

class IPEVideoDecoderPool : public IKuVideoDecoderPool
{
public:
    IPEVideoDecoderPool();
    virtual ~IPEVideoDecoderPool();
    IPEVideoDecoderPool(const IPEVideoDecoderPool&) = delete;
    IPEVideoDecoderPool& operator=(const IPEVideoDecoderPool&) = delete;

    HRESULT Acquire(RAWDecoder** out, int32_t kind, const RAWDecoderInitParams* request) override;
    HRESULT Release(int32_t kind, RAWDecoder* decoder) override;

    void ApplySettings(const VideoDecoderPoolSettings& settings);
    int32_t GetMaxDecoders(int32_t kind) const;
    VideoDecoderPoolStats GetStats() const;
    // Decoders of a kind: handed out, and idle in the pool.
    uint32_t InUseCount(int32_t kind) const;
    uint32_t IdleCount(int32_t kind) const;

private:
    struct KindEntry;

    KindEntry* Find(int32_t kind) const;
    uint32_t Total(const KindEntry& entry) const;

    mutable std::mutex m_mutex;
    std::map<int32_t, std::unique_ptr<KindEntry>> m_kinds;
    std::atomic<uint64_t> m_releaseStamp{0};
    VideoDecoderPoolSettings m_settings;
    VideoDecoderPoolStats m_stats;
};

// The pool with vdp_config.xml of the settings folder applied (the
// defaults without a readable file).
std::shared_ptr<IPEVideoDecoderPool> MakeVideoDecoderPool();
std::shared_ptr<IPEVideoDecoderPool> MakeVideoDecoderPoolFromFile(const _KuString& settingsPath);

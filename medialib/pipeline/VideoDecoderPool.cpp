#include "pipeline/VideoDecoderPool.h"

#include <iostream>
#include <set>
#include <vector>

#include <boost/multi_index/member.hpp>
#include <boost/multi_index/ordered_index.hpp>
#include <boost/multi_index_container.hpp>

#include "decoders/RawDecoder.h"
#include "fs/KuFileOperations.h"
#include "metadata/CodecHeap.h"
#include "pipeline/SettingsFolder.h"

namespace bmi = boost::multi_index;

namespace {

struct IdleRecord
{
    uint64_t initHash;
    uint64_t stamp;
    RAWDecoder* decoder;
    uint64_t reinitHash;
};

struct ByInit {};
struct ByStamp {};

// Equal init hashes keep their insertion order.
using IdleSet = bmi::multi_index_container<
    IdleRecord,
    bmi::indexed_by<bmi::ordered_non_unique<bmi::tag<ByInit>, bmi::member<IdleRecord, uint64_t, &IdleRecord::initHash>>,
                    bmi::ordered_unique<bmi::tag<ByStamp>, bmi::member<IdleRecord, uint64_t, &IdleRecord::stamp>>>>;

// Both kinds of signature, while a log flag asks for them.
std::set<uint64_t>& SeenSignatures()
{
    static std::set<uint64_t> seen;
    return seen;
}

using boost::property_tree::ptree;

template <typename Settings, typename Visit>
void ForEachPoolField(Settings& s, Visit visit)
{
    visit("max_RAW_decoders", s.max_RAW_decoders);
    visit("raw_decoder_mode", s.raw_decoder_mode);
    visit("log_behavior", s.log_behavior);
    visit("log_init_signature", s.log_init_signature);
    visit("log_reinit_signature", s.log_reinit_signature);
    visit("log_stats", s.log_stats);
}

std::string PoolKey(const char* name)
{
    return std::string("ipe_video_decoder_pool.") + name;
}

constexpr int32_t kMaxDecoderCap = 64;

} // namespace

struct IPEVideoDecoderPool::KindEntry
{
    std::map<RAWDecoder*, std::pair<uint64_t, uint64_t>> inUse;
    IdleSet idle;
};

uint64_t SignatureHash(const std::string& text)
{
    uint64_t h = 0;
    for (char c : text) {
        const uint64_t b = static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
        h ^= b + 0x9E3779B9ull + (h << 6) + (h >> 2);
    }
    return h;
}

void VideoDecoderPoolSettings::SetDefaults()
{
    *this = VideoDecoderPoolSettings();
}

bool VideoDecoderPoolSettings::Load(const std::string& path)
{
    ptree tree;
    if (!ReadSettingsTree(path, tree))
        return false;
    VideoDecoderPoolSettings read;
    try {
        ForEachPoolField(read, [&](const char* name, auto& field) {
            using T = std::decay_t<decltype(field)>;
            field = tree.get<T>(PoolKey(name));
        });
    } catch (const boost::property_tree::ptree_error&) {
        return false;
    }
    if (read.max_RAW_decoders < 0 || read.max_RAW_decoders > kMaxDecoderCap)
        return false;
    *this = read;
    return true;
}

bool VideoDecoderPoolSettings::Save(const std::string& path) const
{
    ptree tree;
    ForEachPoolField(*this, [&](const char* name, const auto& field) { tree.put(PoolKey(name), field); });
    return WriteSettingsTree(path, tree);
}

bool VideoDecoderPoolSettings::PrintFile(const std::string& path)
{
    ptree tree;
    if (!ReadSettingsTree(path, tree)) {
        std::cout << "XML parsing failed for '" << path << "'" << std::endl;
        return false;
    }
    VideoDecoderPoolSettings read;
    ForEachPoolField(read, [&](const char* name, auto& field) {
        using T = std::decay_t<decltype(field)>;
        field = tree.get<T>(PoolKey(name));
    });
    std::cout << "max_RAW_decoders = " << static_cast<uint32_t>(read.max_RAW_decoders) << std::endl
              << "raw_decoder_mode = " << static_cast<uint32_t>(read.raw_decoder_mode) << std::endl
              << "m_log_behavior = " << (read.log_behavior ? 1 : 0) << std::endl
              << "m_log_init_signature = " << (read.log_init_signature ? 1 : 0) << std::endl
              << "m_log_reinit_signature = " << (read.log_reinit_signature ? 1 : 0) << std::endl
              << "log_stats = " << (read.log_stats ? 1 : 0) << std::endl;
    return true;
}

namespace {

template <typename Stream>
Stream& WritePoolSettings(Stream& out, const VideoDecoderPoolSettings& s)
{
    out << "max_RAW_decoders = " << static_cast<uint32_t>(s.max_RAW_decoders) << "\n";
    out << "raw_decoder_mode = " << s.raw_decoder_mode << "\n";
    out << "log_behavior = " << (s.log_behavior ? 1 : 0) << "\n";
    out << "log_init_signature = " << (s.log_init_signature ? 1 : 0) << "\n";
    out << "log_reinit_signature = " << (s.log_reinit_signature ? 1 : 0) << "\n";
    out << "log_stats = " << (s.log_stats ? 1 : 0) << "\n";
    return out;
}

} // namespace

std::ostream& operator<<(std::ostream& out, const VideoDecoderPoolSettings& settings)
{
    return WritePoolSettings(out, settings);
}

std::wostream& operator<<(std::wostream& out, const VideoDecoderPoolSettings& settings)
{
    return WritePoolSettings(out, settings);
}

IPEVideoDecoderPool::IPEVideoDecoderPool() = default;

IPEVideoDecoderPool::~IPEVideoDecoderPool()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& kind : m_kinds) {
        for (const IdleRecord& record : kind.second->idle) {
            delete record.decoder;
            ++m_stats.destroyed;
        }
        kind.second->idle.clear();
    }
    if (m_settings.log_stats)
        std::cout << "decoder pool: requests " << m_stats.requests << ", exact hits " << m_stats.exactHits
                  << ", reconfigured " << m_stats.reconfiguredHits << ", recycled " << m_stats.recycled
                  << ", created " << m_stats.created << ", releases " << m_stats.releases << ", destroyed "
                  << m_stats.destroyed << ", peak " << m_stats.peakTotal << std::endl;
}

IPEVideoDecoderPool::KindEntry* IPEVideoDecoderPool::Find(int32_t kind) const
{
    auto it = m_kinds.find(kind);
    return it == m_kinds.end() ? nullptr : it->second.get();
}

uint32_t IPEVideoDecoderPool::Total(const KindEntry& entry) const
{
    return static_cast<uint32_t>(entry.inUse.size() + entry.idle.size());
}

void IPEVideoDecoderPool::ApplySettings(const VideoDecoderPoolSettings& settings)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_releaseStamp.store(0);
    m_settings = settings;
    if (settings.log_behavior || settings.log_init_signature || settings.log_reinit_signature ||
        settings.log_stats)
        OpenDebugConsole();
    if (!Find(kRawDecoderKind))
        m_kinds.emplace(kRawDecoderKind, std::make_unique<KindEntry>());
}

int32_t IPEVideoDecoderPool::GetMaxDecoders(int32_t kind) const
{
    return kind == kRawDecoderKind ? m_settings.max_RAW_decoders : 0;
}

HRESULT IPEVideoDecoderPool::Acquire(RAWDecoder** out, int32_t kind, const RAWDecoderInitParams* request)
{
    if (!out)
        return KU_E_POINTER;
    *out = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    KindEntry* entry = Find(kind);
    if (!entry)
        return KU_E_FAIL;
    if (!request)
        return KU_E_INVALIDARG;
    const uint32_t cap = static_cast<uint32_t>(GetMaxDecoders(kind));
    std::string initText, reinitText;
    const HRESULT signed_ = request->GetSignatures(initText, reinitText);
    if (signed_ < 0)
        return signed_;
    const uint64_t init = SignatureHash(initText), reinit = SignatureHash(reinitText);
    if (m_settings.log_init_signature || m_settings.log_reinit_signature) {
        if (SeenSignatures().insert(init).second)
            ++m_stats.initSignatures;
        if (SeenSignatures().insert(reinit).second)
            ++m_stats.reinitSignatures;
    }
    ++m_stats.requests;

    auto& byInit = entry->idle.get<ByInit>();
    auto range = byInit.equal_range(init);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->reinitHash == reinit) {
            RAWDecoder* decoder = it->decoder;
            byInit.erase(it);
            entry->inUse[decoder] = {init, reinit};
            ++m_stats.exactHits;
            *out = decoder;
            return KU_S_OK;
        }
    }
    for (auto it = range.first; it != range.second; ++it) {
        if (it->decoder->Reconfigure(*request) >= 0) {
            RAWDecoder* decoder = it->decoder;
            const uint64_t ownInit = it->initHash;
            byInit.erase(it);
            entry->inUse[decoder] = {ownInit, reinit};
            ++m_stats.reconfiguredHits;
            *out = decoder;
            return KU_S_OK;
        }
    }
    auto& byStamp = entry->idle.get<ByStamp>();
    if (Total(*entry) > cap && !byStamp.empty()) {
        auto oldest = byStamp.begin();
        RAWDecoder* decoder = oldest->decoder;
        HRESULT result = decoder->Close();
        if (result >= 0)
            result = decoder->OpenWithParams(*request);
        if (result < 0)
            return result;
        byStamp.erase(oldest);
        entry->inUse[decoder] = {init, reinit};
        ++m_stats.recycled;
        *out = decoder;
        return KU_S_OK;
    }
    RAWDecoder* decoder = MakeRAWDecoder(m_settings.raw_decoder_mode);
    if (!decoder)
        return static_cast<HRESULT>(0x8004E1E3);
    const HRESULT opened = decoder->OpenWithParams(*request);
    if (opened < 0) {
        delete decoder;
        return opened;
    }
    entry->inUse[decoder] = {init, reinit};
    ++m_stats.created;
    *out = decoder;
    return KU_S_OK;
}

HRESULT IPEVideoDecoderPool::Release(int32_t kind, RAWDecoder* decoder)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    KindEntry* entry = Find(kind);
    if (!entry)
        return KU_E_FAIL;
    auto used = entry->inUse.find(decoder);
    // A decoder the pool did not hand out stays its holder's.
    if (used == entry->inUse.end())
        return KU_E_INVALIDARG;
    const uint64_t stamp = ++m_releaseStamp;
    entry->idle.insert(IdleRecord{used->second.first, stamp, decoder, used->second.second});
    entry->inUse.erase(used);
    ++m_stats.releases;
    m_stats.peakTotal = std::max(m_stats.peakTotal, Total(*entry));
    const uint32_t cap = static_cast<uint32_t>(GetMaxDecoders(kind));
    auto& byStamp = entry->idle.get<ByStamp>();
    if (Total(*entry) > cap && !byStamp.empty()) {
        auto oldest = byStamp.begin();
        delete oldest->decoder;
        byStamp.erase(oldest);
        ++m_stats.destroyed;
    }
    return KU_S_OK;
}

VideoDecoderPoolStats IPEVideoDecoderPool::GetStats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stats;
}

uint32_t IPEVideoDecoderPool::InUseCount(int32_t kind) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const KindEntry* entry = Find(kind);
    return entry ? static_cast<uint32_t>(entry->inUse.size()) : 0;
}

uint32_t IPEVideoDecoderPool::IdleCount(int32_t kind) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const KindEntry* entry = Find(kind);
    return entry ? static_cast<uint32_t>(entry->idle.size()) : 0;
}

std::shared_ptr<IPEVideoDecoderPool> MakeVideoDecoderPoolFromFile(const _KuString& settingsPath)
{
    auto pool = std::make_shared<IPEVideoDecoderPool>();
    VideoDecoderPoolSettings settings;
    if (settingsPath.empty() || !KuFileExists(settingsPath) || !settings.Load(SettingsNarrowPath(settingsPath)))
        settings.SetDefaults();
    pool->ApplySettings(settings);
    return pool;
}

std::shared_ptr<IPEVideoDecoderPool> MakeVideoDecoderPool()
{
    return MakeVideoDecoderPoolFromFile(SettingsFilePath(u"vdp_config.xml"));
}

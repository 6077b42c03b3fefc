#include "ParameterSetStore.h"

namespace kuvo_xavc_encoder {

namespace {
constexpr size_t kRecordCapacity = 256; // sets of one kind the exported record lists
}

uint32_t ParameterSetHash(const uint8_t* bytes, size_t length)
{
    uint32_t h = 0;
    for (size_t i = 0; i < length; ++i)
        h = h * 65599u + bytes[i];
    return h;
}

bool ParameterSetStore::Add(SetMap& sets, uint8_t& lastIndex, const uint8_t* bytes, int length)
{
    std::vector<uint8_t> copy(bytes, bytes + (length > 0 ? length : 0));
    const uint32_t hash = ParameterSetHash(copy.data(), copy.size());
    if (sets.find(hash) == sets.end()) {
        if (sets.size() >= kRecordCapacity)
            return false;
        sets.emplace(hash, std::move(copy));
    }
    lastIndex = uint8_t(sets.size() - 1);
    return true;
}

bool ParameterSetStore::AddSequenceParameterSet(const uint8_t* bytes, int length)
{
    return Add(m_spsSets, m_spsLastIndex, bytes, length);
}

bool ParameterSetStore::AddPictureParameterSet(const uint8_t* bytes, int length)
{
    return Add(m_ppsSets, m_ppsLastIndex, bytes, length);
}

void ParameterSetStore::CopyTo(SPSPPSset& sets) const
{
    size_t i = 0;
    for (const auto& entry : m_ppsSets) {
        sets.ppsData[i] = entry.second.data();
        sets.ppsSize[i] = uint32_t(entry.second.size());
        ++i;
    }
    i = 0;
    for (const auto& entry : m_spsSets) {
        sets.spsData[i] = entry.second.data();
        sets.spsSize[i] = uint32_t(entry.second.size());
        ++i;
    }
    sets.ppsLastIndex = m_ppsLastIndex;
    sets.spsLastIndex = m_spsLastIndex;
}

} // namespace kuvo_xavc_encoder

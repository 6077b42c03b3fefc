// The distinct sequence and picture parameter sets an encoder produces for
// one format, identified by a hash of their bytes.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "KuvoXAVCEncoder.h"

namespace kuvo_xavc_encoder {

uint32_t ParameterSetHash(const uint8_t* bytes, size_t length);

class ParameterSetStore {
public:
    // False when the set is new and the store already holds as many sets of
    // its kind as the exported record can list.
    bool AddSequenceParameterSet(const uint8_t* bytes, int length);
    bool AddPictureParameterSet(const uint8_t* bytes, int length);
    void CopyTo(SPSPPSset& sets) const;

    size_t SequenceParameterSetCount() const { return m_spsSets.size(); }
    size_t PictureParameterSetCount() const { return m_ppsSets.size(); }

private:
    using SetMap = std::map<uint32_t, std::vector<uint8_t>>;
    static bool Add(SetMap& sets, uint8_t& lastIndex, const uint8_t* bytes, int length);

    SetMap m_spsSets;
    SetMap m_ppsSets;
    uint8_t m_spsLastIndex = 0;
    uint8_t m_ppsLastIndex = 0;
};

} // namespace kuvo_xavc_encoder

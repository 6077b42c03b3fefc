// Builds header metadata objects from the bytes of a header metadata region.
#pragma once

#include "ZarkitHeaderMetadata.h"

#include <functional>
#include <memory>
#include <vector>

namespace zarkit {

class HeaderMetadataBuilder {
public:
    // `region` holds the primer pack, the sets and fill, `regionOffset` is its
    // file offset (for messages). `onSet` sees each set as it is read. Returns
    // the roots: the Preface first, then the other sets no set refers to.
    // `onOther` sees every element that is neither a set, the primer nor fill.
    static std::vector<std::shared_ptr<MetadataRoot>> build(
        const uint8_t *region, size_t size, uint64_t regionOffset,
        const std::function<void(const std::shared_ptr<MetadataRoot> &)> &onSet,
        const std::function<void(const KLVKey &, const uint8_t *, size_t)> &onOther = nullptr);
};

} // namespace zarkit

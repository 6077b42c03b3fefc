// A whole MXF file from the fuzzer's bytes, read by the random reader (with
// and without a walk of the essence) and the sequential reader. A bad file
// must end in zarkit::Error; anything else is a finding.
#include "ZarkitHeaderMetadata.h"
#include "ZarkitMasterMetadata.h"
#include "ZarkitReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace {

struct Everything : zarkit::ZarkitMetadataHandler, zarkit::MXFIndexHandler, zarkit::MXFGCEssenceHandler,
                    zarkit::MXFSDTICPSystemHandler {
    std::vector<std::shared_ptr<zarkit::MetadataRoot>> roots;
    size_t bytes = 0;
    void headerMetadata(const std::vector<std::shared_ptr<zarkit::MetadataRoot>> &r) override { roots = r; }
    void indexTableSegment(const zarkit::IndexTableSegment &s) override { bytes += s.indexEntries.size(); }
    bool acceptElement(const zarkit::KLVKey &) override { return true; }
    void dataElement(const zarkit::KLVKey &, const uint8_t *d, size_t n) override { bytes += n ? d[n - 1] : 0; }
};

void walkTree(const std::shared_ptr<zarkit::Preface> &p)
{
    if (!p)
        return;
    try {
        zarkit::createZarkitMasterMetadata(p);
    } catch (const zarkit::Error &) {
    }
    auto storage = p->getContentStorage();
    if (!storage)
        return;
    for (size_t i = 0; i < storage->countPackages(); ++i) {
        auto pkg = storage->getPackageAt(i);
        if (!pkg)
            continue;
        for (size_t t = 0; t < pkg->countTracks(); ++t)
            if (auto track = pkg->getTrackAt(t))
                if (auto seg = std::dynamic_pointer_cast<zarkit::Sequence>(track->getSegment()))
                    for (size_t c = 0; c < seg->countStructuralComponents(); ++c)
                        seg->getStructuralComponentAt(c);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    for (int start : {0, -1}) {
        auto h = std::make_shared<Everything>();
        try {
            auto r = zarkit::createZarkitRandomReader(std::make_shared<std::istringstream>(bytes),
                                                      zarkit::ZarkitValidationStrict);
            r->setMetadataHandler(h);
            r->setIndexHandler(h);
            r->setEssenceHandler(h);
            r->setSystemHandler(h);
            r->parse(start);
            r->readIndex(0, true);
            r->readEssence(0, 0);
            r->continueParse(true);
        } catch (const zarkit::Error &) {
        }
        if (!h->roots.empty())
            walkTree(std::dynamic_pointer_cast<zarkit::Preface>(h->roots[0]));
    }
    try {
        auto s = zarkit::createZarkitReader(std::make_shared<std::istringstream>(bytes),
                                            zarkit::ZarkitValidationLenient);
        auto h = std::make_shared<Everything>();
        s->setMetadataHandler(h);
        s->setIndexHandler(h);
        s->setEssenceHandler(h);
        s->read();
    } catch (const zarkit::Error &) {
    }
    return 0;
}

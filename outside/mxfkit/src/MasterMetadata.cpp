#include "ZarkitHeaderMetadata.h"
#include "ZarkitMasterMetadata.h"

namespace zarkit {

namespace {

const KLVKey kTimecodeDataDefinition{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, 0x01, 0x01, 0x00, 0x00, 0x00};

template <typename T, typename Owner, typename Count, typename At>
std::shared_ptr<T> firstOf(const Owner &owner, Count count, At at)
{
    for (size_t i = 0; i < ((*owner).*count)(); ++i)
        if (auto t = std::dynamic_pointer_cast<T>(((*owner).*at)(i)))
            return t;
    return nullptr;
}

std::shared_ptr<PictureDescriptor> pictureOf(const std::shared_ptr<GenericDescriptor> &d)
{
    if (auto m = std::dynamic_pointer_cast<MultipleDescriptor>(d))
        return firstOf<PictureDescriptor>(m, &MultipleDescriptor::countFileDescriptors,
                                          &MultipleDescriptor::getFileDescriptorAt);
    return std::dynamic_pointer_cast<PictureDescriptor>(d);
}

std::shared_ptr<TimecodeComponent> timecodeOf(const std::shared_ptr<GenericPackage> &p,
                                              std::shared_ptr<Track> *trackOut)
{
    if (!p)
        return nullptr;
    for (size_t i = 0; i < p->countTracks(); ++i) {
        auto track = p->getTrackAt(i);
        auto seg = track ? track->getSegment() : nullptr;
        if (!seg)
            continue;
        if (auto tc = std::dynamic_pointer_cast<TimecodeComponent>(seg)) {
            *trackOut = track;
            return tc;
        }
        if (auto s = std::dynamic_pointer_cast<Sequence>(seg)) {
            if (!(s->hasDataDefinition() && s->getDataDefinition() == kTimecodeDataDefinition))
                continue;
            for (size_t j = 0; j < s->countStructuralComponents(); ++j)
                if (auto tc = std::dynamic_pointer_cast<TimecodeComponent>(s->getStructuralComponentAt(j))) {
                    *trackOut = track;
                    return tc;
                }
        }
    }
    return nullptr;
}

ZarkitEssenceFormat formatOf(const std::shared_ptr<PictureDescriptor> &pic, bool *studio)
{
    *studio = false;
    if (!pic || !pic->hasPictureEssenceCoding())
        return pic ? EssenceFormatUnknown : EssenceFormatPCM;
    const KLVKey c = pic->getPictureEssenceCoding();
    const KLVKey prefix{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x00, 0x04, 0x01, 0x02};
    if (c.startsWith(prefix, 11)) {
        if (c[11] == 0x01)
            return EssenceFormatUncompressed;
        if (c[11] == 0x02 && c[12] == 0x02)
            return EssenceFormatDV;
        if (c[11] == 0x02 && c[12] == 0x71)
            return EssenceFormatVC3;
        if (c[11] == 0x02 && c[12] == 0x01) {
            switch (c[13]) {
            case 0x20:
                *studio = c[14] == 0x02;
                return EssenceFormatMPEG4;
            // Row 0x31 holds the AVC profiles that predict between frames
            // (high 4:2:2 at 0x60 among them), row 0x32 the intra-only ones.
            case 0x31: return EssenceFormatAVCLongGOP;
            case 0x32: return EssenceFormatAVCIntra;
            case 0x02:
                if (c[14] == 0x01)
                    return EssenceFormatD10;
                break;
            default: break;
            }
            if (c[13] >= 0x01 && c[13] <= 0x05)
                return c[14] == 0x10 ? EssenceFormatMPEG2Intra : EssenceFormatMPEG2LongGOP;
        }
    }
    const KLVKey vc3{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01, 0x0E, 0x04, 0x02, 0x01, 0x02, 0x04, 0x01, 0x00};
    if (c == vc3)
        return EssenceFormatVC3;
    return EssenceFormatUnknown;
}

} // namespace

std::shared_ptr<ZarkitMasterMetadata> createZarkitMasterMetadata(const std::shared_ptr<Preface> &preface)
{
    if (!preface)
        throw Error("master metadata: no Preface");
    auto storage = preface->getContentStorage();
    if (!storage)
        throw Error("master metadata: the Preface has no content storage");
    auto material = firstOf<MaterialPackage>(storage, &ContentStorage::countPackages, &ContentStorage::getPackageAt);
    if (!material)
        throw Error("master metadata: no material package");
    std::shared_ptr<SourcePackage> source;
    std::shared_ptr<PictureDescriptor> picture;
    for (size_t i = 0; i < storage->countPackages() && !picture; ++i) {
        auto s = std::dynamic_pointer_cast<SourcePackage>(storage->getPackageAt(i));
        if (!s)
            continue;
        if (!source)
            source = s;
        if (auto p = pictureOf(s->getDescriptor())) {
            picture = p;
            source = s;
        }
    }
    if (!source)
        throw Error("master metadata: no source package");

    auto m = std::make_shared<ZarkitDefaultMetadata>();
    if (preface->hasLastModifiedDate())
        m->setLastModifiedDate(preface->getLastModifiedDate());
    if (preface->hasVersion())
        m->setVersion(preface->getVersion());
    if (const size_t n = preface->countIdentifications()) {
        if (auto id = preface->getIdentificationAt(n - 1)) {
            ProductIdentification pi;
            if (id->hasCompanyName())
                pi.companyName = id->getCompanyName();
            if (id->hasProductName())
                pi.productName = id->getProductName();
            if (id->hasVersionString())
                pi.versionString = id->getVersionString();
            if ((pi.hasProductVersion = id->hasProductVersion()))
                pi.productVersion = id->getProductVersion();
            if (id->hasProductUID())
                pi.productUID = id->getProductUID();
            m->setProductIdentification(pi);
        }
    }
    bool studio = false;
    m->setEssenceFormat(formatOf(picture, &studio));
    m->setMPEG4StudioProfile(studio);
    if (picture) {
        if (picture->hasFrameLayout())
            m->setProgressive(picture->getFrameLayout() == 0);
        if (picture->hasTransferCharacteristic())
            m->setTransferCharacteristic(picture->getTransferCharacteristic());
        if (picture->hasSampleRate())
            m->setEditRate(picture->getSampleRate());
        if (auto cdci = std::dynamic_pointer_cast<CDCIPictureDescriptor>(picture)) {
            if (cdci->hasComponentDepth())
                m->setComponentDepth(cdci->getComponentDepth());
            m->setSubsampling(cdci->hasHorizontalSubsampling() ? cdci->getHorizontalSubsampling() : 0,
                              cdci->hasVerticalSubsampling() ? cdci->getVerticalSubsampling() : 0);
        }
        if (auto mpeg = std::dynamic_pointer_cast<MPEGVideoDescriptor>(picture)) {
            if (mpeg->hasBitRate())
                m->setBitRate(mpeg->getBitRate());
            if (mpeg->hasProfileAndLevel())
                m->setProfileAndLevel(mpeg->getProfileAndLevel());
        }
    }
    if (material->hasPackageUID())
        m->setMaterialPackageUID(material->getPackageUID());
    if (source->hasPackageUID())
        m->setSourcePackageUID(source->getPackageUID());
    if (storage->countEssenceContainerData() > 0) {
        if (auto ecd = storage->getEssenceContainerDataAt(0)) {
            m->setIndexSID(ecd->hasIndexSID() ? ecd->getIndexSID() : 0);
            if (ecd->hasBodySID())
                m->setBodySID(ecd->getBodySID());
        }
    }
    for (size_t i = 0; i < material->countTracks(); ++i) {
        auto t = std::dynamic_pointer_cast<TimelineTrack>(material->getTrackAt(i));
        auto seg = t ? t->getSegment() : nullptr;
        const bool timecode = seg && seg->hasDataDefinition() && seg->getDataDefinition() == kTimecodeDataDefinition;
        if (seg && seg->hasDuration() && !timecode && !std::dynamic_pointer_cast<TimecodeComponent>(seg)) {
            m->setDuration(seg->getDuration());
            if (!picture && t->hasEditRate())
                m->setEditRate(t->getEditRate());
            break;
        }
    }
    std::shared_ptr<Track> tcTrack;
    auto tc = timecodeOf(material, &tcTrack);
    if (!tc)
        tc = timecodeOf(source, &tcTrack);
    if (tc) {
        if (tc->hasStartTimecode())
            m->setStartTimecode(tc->getStartTimecode());
        if (tc->hasDropFrame())
            m->setDropFrame(tc->getDropFrame());
        if (tc->hasRoundedTimecodeBase())
            m->setTimecodeBase(tc->getRoundedTimecodeBase());
    }
    return m;
}

} // namespace zarkit

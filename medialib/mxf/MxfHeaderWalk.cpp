// The header metadata walk: from the Preface to the packages, tracks and
// descriptors, into the media file's channels, formats and empty maps.
#include "mxf/CMXFFileParserZarkit.h"

#include "CLumriAudioFormat.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "mxf/UmidMetadata.h"

using namespace zarkit;

namespace {

KLVKey Label(uint8_t b8, uint8_t b9, uint8_t b10, uint8_t b11, uint8_t b12, uint8_t b13, uint8_t b14, uint8_t b15,
             uint8_t b7 = 0x01, uint8_t b4 = 0x04, uint8_t b5 = 0x01, uint8_t b6 = 0x01)
{
    return KLVKey{0x06, 0x0E, 0x2B, 0x34, b4, b5, b6, b7, b8, b9, b10, b11, b12, b13, b14, b15};
}

bool OneOf(uint8_t value, std::initializer_list<uint8_t> values)
{
    for (uint8_t v : values)
        if (v == value)
            return true;
    return false;
}

// Track duration of a track's segment; a missing segment or duration is
// an error without a text.
int64_t SegmentDuration(const std::shared_ptr<Track>& track)
{
    std::shared_ptr<Component> segment = track->getSegment();
    if (!segment || !segment->hasDuration())
        throw int(kMxfKitError);
    return segment->getDuration();
}

void ThrowCode(uint32_t rc)
{
    if (rc != CMediaFile::kOk)
        throw rc;
}

} // namespace

int32_t EssenceKindOfLabel(const KLVKey& l)
{
    // Kinds 0 and 1 want a registry version and known byte 14 and 15 values.
    if (l.matches(Label(0x0D, 0x01, 0x03, 0x01, 0x02, 0x01, 0x00, 0x00)) && l[7] != 0 && l[14] >= 1 && l[14] <= 6 &&
        OneOf(l[15], {1, 2, 0x7F}))
        return kEssenceD10;
    if (l.matches(Label(0x0D, 0x01, 0x03, 0x01, 0x02, 0x02, 0x00, 0x00)) && l[7] != 0 &&
        (OneOf(l[14], {1, 2, 3, 4, 0x3F, 0x40, 0x41, 0x50, 0x51, 0x7F}) || (l[14] >= 0x60 && l[14] <= 0x63)) &&
        OneOf(l[15], {1, 2}))
        return kEssenceDV;
    if (l.matches(Label(0x0D, 0x01, 0x03, 0x01, 0x02, 0x04, 0x00, 0x01)) && l[15] == 0x01)
        return kEssenceMpegFrame;
    if (l.matches(Label(0x0D, 0x01, 0x03, 0x01, 0x02, 0x04, 0x61, 0x07)))
        return kEssenceMpegGop;
    if (l == Label(0x0E, 0x06, 0x0D, 0x03, 0x02, 0x01, 0x01, 0x00, 0x06))
        return kEssencePrivate4;
    if (l == Label(0x0D, 0x01, 0x03, 0x01, 0x02, 0x10, 0x60, 0x01))
        return kEssenceAvc;
    if (l == Label(0x0D, 0x01, 0x03, 0x01, 0x02, 0x0F, 0x61, 0x01))
        return kEssenceAac15;
    if (l.matches(Label(0x0E, 0x04, 0x03, 0x01, 0x02, 0x06, 0x01, 0x00)))
        return kEssencePrivate16;
    if (l == Label(0x0D, 0x01, 0x03, 0x01, 0x02, 0x11, 0x01, 0x00))
        return kEssenceVC3;
    if (l == Label(0x0E, 0x04, 0x03, 0x01, 0x02, 0x06, 0x02, 0x01))
        return kEssencePrivate19;
    if (l.matches(Label(0x0D, 0x01, 0x03, 0x01, 0x02, 0x05, 0x00, 0x00)))
        return kEssenceUncompressed;
    if (l == Label(0x0D, 0x01, 0x03, 0x01, 0x02, 0x1C, 0x01, 0x00))
        return kEssenceProRes;
    return kEssenceUnknown;
}

void CMXFFileParserZarkit::headerMetadata(const std::vector<std::shared_ptr<MetadataRoot>>& roots)
{
    auto preface = roots.empty() ? nullptr : std::dynamic_pointer_cast<Preface>(roots.front());
    if (!preface)
        Fail("No Preface found in file. ");
    operationalPattern = preface->hasOperationalPattern() ? preface->getOperationalPattern() : KLVKey();
    std::shared_ptr<ContentStorage> storage = preface->getContentStorage();
    if (!storage)
        Fail("Unable to get ContentStorage");
    if (storage->countEssenceContainerData() > 0)
    {
        std::shared_ptr<EssenceContainerData> data = storage->getEssenceContainerDataAt(0);
        if (!data)
            Fail("Invalid EssenceContainerData");
        indexSID = data->hasIndexSID() ? data->getIndexSID() : 0;
    }
    auto material = FindFirstOfKind<MaterialPackage>(storage, &ContentStorage::countPackages,
                                                     &ContentStorage::getPackageAt);
    auto source = FindFirstOfKind<SourcePackage>(storage, &ContentStorage::countPackages,
                                                 &ContentStorage::getPackageAt);
    if (!source)
        Fail("Invalid SourcePackage");
    // Without a material package there is no material track to time the
    // clip by, nor a material UMID.
    if (!material)
        Fail("No material tracks found ");

    std::shared_ptr<GenericDescriptor> descriptor = source->getDescriptor();
    std::shared_ptr<FileDescriptor> picture;
    auto multiple = std::dynamic_pointer_cast<MultipleDescriptor>(descriptor);
    if (multiple)
    {
        picture = FindFirstOfKind<PictureDescriptor>(multiple, &MultipleDescriptor::countFileDescriptors,
                                                     &MultipleDescriptor::getFileDescriptorAt);
        rgbPicture = FindFirstOfKind<RGBAPictureDescriptor>(multiple, &MultipleDescriptor::countFileDescriptors,
                                                            &MultipleDescriptor::getFileDescriptorAt) != nullptr;
    }
    else if (std::dynamic_pointer_cast<PictureDescriptor>(descriptor))
        picture = std::static_pointer_cast<FileDescriptor>(descriptor);

    CLumriVideoFormat* videoFormat = nullptr;
    if (picture)
    {
        pictureDescriptor = picture;
        InitAudioCadence();
        const KLVKey container = picture->hasEssenceContainer() ? picture->getEssenceContainer() : KLVKey();
        essenceKind = EssenceKindOfLabel(container);
        if (essenceKind == kEssenceUnknown)
            Fail("Not recognized essence container: " + container.toString());
        if (InsertVideoFormat(picture, 0) != 0)
            Fail("InsertVideoFormat failed - error with video format ");
        CXMFMetaChannel* video = nullptr;
        ThrowCode(mediaFile->GetChannelById(&video, 0));
        ThrowCode(mediaFile->FetchChannelVideoFormat(&videoFormat, video));

        const bool hasLinked = picture->hasLinkedTrackID();
        const uint32_t linked = hasLinked ? picture->getLinkedTrackID() : 0;
        auto chosen = [&](const std::shared_ptr<Track>& track, bool timeline) {
            return timeline || (hasLinked && track->hasTrackID() && track->getTrackID() == linked);
        };

        // Source track: the first timeline or linked track with a duration.
        const size_t sourceTracks = source->countTracks();
        if (sourceTracks == 0)
            Fail("No tracks found ");
        bool anyChosen = false;
        for (size_t i = 0; i < sourceTracks; ++i)
        {
            std::shared_ptr<Track> track = source->getTrackAt(i);
            if (!track)
                Fail("No source tracks found ");
            auto timeline = std::dynamic_pointer_cast<TimelineTrack>(track);
            if (timeline)
                origin = timeline->hasOrigin() ? timeline->getOrigin() : 0;
            if (!chosen(track, timeline != nullptr))
                continue;
            anyChosen = true;
            editUnitCount = SegmentDuration(track);
            if (editUnitCount > 0)
                break;
        }
        if (!anyChosen)
            Fail("No tracks found ");

        for (size_t j = 0; j < material->countTracks(); ++j)
        {
            std::shared_ptr<Track> track = material->getTrackAt(j);
            if (!track)
                Fail("No material tracks found ");
            if (!chosen(track, std::dynamic_pointer_cast<TimelineTrack>(track) != nullptr))
                continue;
            duration = SegmentDuration(track);
            if (duration > 0)
                break;
        }

        if (duration < 1)
        {
            editUnitCount = 1;
            duration = 1;
            countFromIndex = true;
            mediaFile->m_growing = true;
        }
        videoFormat->SetFrameCount(static_cast<uint32_t>(duration));
        videoFormat->SetStartOffset(static_cast<int32_t>(origin));
        // The capacity is a hint from the file: the map grows as frames come.
        const auto capacity = static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(editUnitCount, 1), 1 << 20));
        auto* map = new CLumriVariableFrameSizeMap(capacity);
        const uint32_t rc = mediaFile->SetChannelFrameMap(map, video);
        if (rc != CMediaFile::kOk)
        {
            delete map;
            throw rc;
        }
    }

    ApplyMasterMetadata(preface, videoFormat);

    if (multiple)
    {
        for (size_t i = 0; i < multiple->countFileDescriptors(); ++i)
            if (auto sound = std::dynamic_pointer_cast<SoundDescriptor>(multiple->getFileDescriptorAt(i)))
                soundDescriptors.push_back(sound);
    }
    else if (auto sound = std::dynamic_pointer_cast<SoundDescriptor>(descriptor))
        soundDescriptors.push_back(sound);

    for (size_t i = 1; i <= soundDescriptors.size(); ++i)
    {
        const auto id = static_cast<uint32_t>(i);
        if (InsertAudioFormat(soundDescriptors[i - 1], id) != 0)
            throw int(kMxfKitError);
        CXMFMetaChannel* channel = nullptr;
        CLumriAudioFormat* audio = nullptr;
        ThrowCode(mediaFile->GetChannelById(&channel, id));
        ThrowCode(mediaFile->FetchChannelAudioFormat(&audio, channel));
        if (editUnitCount == 0)
        {
            std::shared_ptr<Track> first = source->countTracks() ? source->getTrackAt(0) : nullptr;
            if (!first)
                throw int(kMxfKitError);
            editUnitCount = SegmentDuration(first);
        }
        if (origin != 0 && videoFormat)
            audio->SetStartOffset(static_cast<int32_t>(static_cast<double>(audio->GetSamplesPerSecond()) *
                                                       static_cast<double>(origin) / videoFormat->GetFPS()));
        int64_t capacity = editUnitCount;
        if (IsOpAtom(operationalPattern))
            capacity = 1;
        else if (essenceKind == kEssenceMpegGop)
        {
            const MXFRational rate = PictureEditRate();
            const int64_t perSecond = rate.denominator ? rate.numerator / rate.denominator : 0;
            capacity = perSecond ? editUnitCount / perSecond / 2 : 1;
        }
        auto* map = new CLumriVariableSamplePacketSizeMap(
            static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(capacity, 1), 1 << 20)));
        const uint32_t rc = mediaFile->SetChannelSampleMap(map, channel);
        if (rc != CMediaFile::kOk)
        {
            delete map;
            throw rc;
        }
    }

    std::shared_ptr<UmidMetadata> umid = MakeUmidMetadata();
    if (material->hasPackageUID())
        umid->SetMaterialPackageUid(UmidToText(material->getPackageUID()));
    if (source->hasPackageUID())
        umid->SetSourcePackageUid(UmidToText(source->getPackageUID()));
    AppendAcquisitionMetadata({umid});
}

// The parser object: its drivers of the kit's readers, the growing-file
// continuation and the kit notifications other than the header metadata
// walk and the index builders.
#include "mxf/CMXFFileParserZarkit.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include <boost/any.hpp>

#include "IpeByteStream.h"
#include "core/Utf8Text.h"
#include "CLumriAudioFormat.h"
#include "CLumriFrameMap.h"
#include "CLumriSampleMap.h"
#include "CLumriVideoFormat.h"
#include "CMediaFile.h"
#include "CameraMetadata.h"
#include "mxf/AcquisitionMetadataReaders.h"
#include "mxf/AncPacket.h"
#include "model/ClipMetadataScanners.h"
#include "CLumriFrameIndex.h"
#include "mxf/InputStreams.h"

using namespace zarkit;

namespace {

const KLVKey kGcElementPattern{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01};
const KLVKey kGcSystemPattern{0x06, 0x0E, 0x2B, 0x34, 0x02, 0x00, 0x01, 0x00, 0x0D, 0x01, 0x03, 0x01};
const KLVKey kAncDataElement{0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                             0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};
const KLVKey kOpAtom{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x02, 0x0D, 0x01, 0x02, 0x01, 0x10};

std::string PathText(CMediaFile* file) { return file ? ToUtf8(file->GetFilePath()) : std::string(); }

// The kit's texts are wide (32-bit code points here).
std::string WideToUtf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t wc : text)
    {
        auto c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (c < 0x800)
            out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                out += static_cast<char>(0x80 | (c & 0x3F));
        else
            out += static_cast<char>(0xF0 | (c >> 18)), out += static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

} // namespace

bool IsMxfStream(const std::shared_ptr<CIpeByteStream>& stream)
{
    if (!stream)
        return false;
    const int64_t remembered = stream->tellg();
    stream->seekg(0);
    if (stream->fail())
        return false;
    uint8_t buffer[4096];
    const int64_t size = stream->getStreamSize();
    const int64_t want = std::min<int64_t>(sizeof buffer, std::max<int64_t>(size, 0));
    int64_t got = 0;
    if (want > 0)
    {
        stream->read(buffer, want, false);
        got = stream->fail() ? 0 : stream->gcount();
    }
    if (got <= 0)
    {
        stream->seekg(remembered);
        return false;
    }
    stream->seekg(remembered);
    if (stream->fail())
        return false;
    static const uint8_t prefix[4] = {0x06, 0x0E, 0x2B, 0x34};
    for (int64_t i = 0; i + 4 <= got; ++i)
        if (std::equal(prefix, prefix + 4, buffer + i))
            return true;
    return false;
}

bool IsOpAtom(const KLVKey& label) { return label.matches(kOpAtom); }

CMXFFileParserZarkit::CMXFFileParserZarkit() = default;
CMXFFileParserZarkit::~CMXFFileParserZarkit() = default;

void CMXFFileParserZarkit::Reset(CMediaFile* file)
{
    mediaFile = file;
    pictureDescriptor.reset();
    soundDescriptors.clear();
    essenceKind = kEssenceUnknown;
    partitions.clear();
    indexSegmentCount = 0;
    audioSampleTotal = 0;
    editUnitCount = 0;
    origin = 0;
    duration = 0;
    countFromIndex = false;
    openFile = false;
    rgbPicture = false;
    indexSID = 0;
    indexedEnd = -1;
    pictureDelta = -1;
    pendingFrame = PendingFrameEntry();
    headerWindow.clear();
    headerWindowOffset = 0;
}

void CMXFFileParserZarkit::Fail(const std::string& text)
{
    mediaFile->AddParseError(1, text);
    throw int(kMxfKitError);
}

int32_t CMXFFileParserZarkit::OpenInput(CMediaFile* file, bool reportBadStream)
{
    Reset(file);
    std::shared_ptr<CIpeByteStream> stream = file->GetByteStream();
    input = stream ? OpenInputStream(stream) : nullptr;
    if (input && input->good() && stream->is_open())
        return 0;
    if (reportBadStream)
        file->AddParseError(1, "Error in MXF file, stream is not good. ");
    return 1;
}

void CMXFFileParserZarkit::RegisterAll(ZarkitReader& reader)
{
    reader.setStructureHandler(As<MXFStructureHandler>());
    reader.setMetadataHandler(As<ZarkitMetadataHandler>());
    reader.setIndexHandler(As<MXFIndexHandler>());
    reader.setGCStructureHandler(As<MXFGCStructureHandler>());
    reader.setEssenceHandler(As<MXFGCEssenceHandler>());
    reader.setSystemHandler(As<MXFSDTICPSystemHandler>());
}

int32_t CMXFFileParserZarkit::ParseRandom(CMediaFile* file)
{
    if (OpenInput(file, false))
        return 1;
    try
    {
        randomReader = createZarkitRandomReader(input, ZarkitValidationStrict);
        randomReader->setStructureHandler(As<MXFStructureHandler>());
        randomReader->setMetadataHandler(As<ZarkitMetadataHandler>());
        randomReader->setEssenceHandler(As<MXFGCEssenceHandler>());
        randomReader->parse(0);
        ReadNRTMetadata();
    }
    catch (const std::exception& e)
    {
        file->AddParseError(1, std::string("Zarkit error: ") + e.what());
        return kMxfKitError;
    }
    catch (...)
    {
        file->AddParseError(1, "Error reading MXF file format or index. ");
        return kMxfKitError;
    }
    return 0;
}

int32_t CMXFFileParserZarkit::ParseSequential(CMediaFile* file)
{
    if (OpenInput(file, false))
        return 1;
    try
    {
        randomReader = createZarkitRandomReader(input, ZarkitValidationStrict);
        auto second = OpenInputStream(file->GetByteStream());
        auto sequential = createZarkitReader(second, ZarkitValidationStrict);
        std::shared_ptr<MXFIndexHandler> sink = randomReader->indexSink();
        // The grabber holds the sink too, so the target outlives the run.
        struct HoldingGrabber : IndexGrabber
        {
            explicit HoldingGrabber(std::shared_ptr<MXFIndexHandler> s) : IndexGrabber(s.get()), held(std::move(s)) {}
            std::shared_ptr<MXFIndexHandler> held;
        };
        sequential->setIndexHandler(std::make_shared<HoldingGrabber>(sink));
        sequential->setStructureHandler(randomReader->structureSink());
        sequential->setGCStructureHandler(std::make_shared<StartEssenceThrower>());
        sequential->setMetadataHandler(As<ZarkitMetadataHandler>());
        try
        {
            sequential->read();
        }
        catch (const StartEssenceThrower::exception&)
        {
        }
        catch (const std::exception& e)
        {
            std::cerr << PathText(file) << " : unsupported fiel parse " << e.what() << std::endl;
        }
        catch (...)
        {
            std::cerr << PathText(file) << " : unknown errors" << std::endl;
        }
        randomReader->parse(-1);
        ReadNRTMetadata();
    }
    catch (const std::exception& e)
    {
        std::cerr << PathText(file) << " : unsupported fiel parse" << std::endl;
        file->AddParseError(1, std::string("Zarkit error: ") + e.what());
        return kMxfKitError;
    }
    catch (...)
    {
        file->AddParseError(1, "Error reading MXF file format or index. ");
        return kMxfKitError;
    }
    return 0;
}

int32_t CMXFFileParserZarkit::ParseIncremental(CMediaFile* file)
{
    if (OpenInput(file, true))
        return 1;
    try
    {
        randomReader = createZarkitRandomReader(input, ZarkitValidationStrict);
        RegisterAll(*randomReader);
        randomReader->readHeader();
        std::shared_ptr<CIpeByteStream> stream = file->GetByteStream();
        const bool fileBased = stream && stream->IsFileBased();
        randomReader->parse(!fileBased && !openFile ? 0 : -1);

        if (!file->m_cameraIdentification.valid && masterMetadata)
        {
            const ProductIdentification product = masterMetadata->productIdentification();
            CameraIdentification& camera = file->m_cameraIdentification;
            camera.company = WideToUtf8(product.companyName);
            camera.product = WideToUtf8(product.productName);
            camera.version = WideToUtf8(product.versionString);
            camera.makerCode = static_cast<uint32_t>(CameraMakerFromName(camera.company));
            camera.valid = true;
        }

        try
        {
            randomReader->readIndex(indexSID, true);
            randomReader->readEssence(0, 0);
        }
        catch (const std::exception&)
        {
            file->AddParseError(0, "Error in MXF file, readEssence failed. ");
        }

        ReadNRTMetadata();
        FlushPendingFrame();
        switch (essenceKind)
        {
        case kEssenceD10:
        case kEssenceMpegFrame:
        case kEssenceAvc:
        case kEssenceAac15:
        case kEssencePrivate16:
        case kEssenceVC3:
        case kEssencePrivate19:
            // A recording that has no index yet has no frame to read: its
            // first parse still succeeds, so that the poll can follow it.
            if (!countFromIndex || FrameCount() > 0)
                ReadCodecData();
            break;
        default: break;
        }

        CXMFMetaChannel* video = nullptr;
        CLumriVideoFormat* videoFormat = nullptr;
        CLumriFrameMap* frameMap = nullptr;
        if (file->GetChannelById(&video, 0) == CMediaFile::kOk)
        {
            file->FetchChannelVideoFormat(&videoFormat, video);
            file->FetchChannelFrameMap(&frameMap, video);
        }
        if (videoFormat && essenceKind == kEssenceDV)
            ApplyPullDown(video, videoFormat, frameMap);
        if (countFromIndex && frameMap)
            editUnitCount = duration = frameMap->GetFrameCount();
        if (videoFormat && frameMap)
        {
            int64_t frames = std::min<int64_t>(frameMap->GetFrameCount(), duration + origin);
            // A recording whose index has not come yet still holds the one
            // frame its header announces.
            if (countFromIndex)
                frames = std::max<int64_t>(frames, 1);
            videoFormat->SetFrameCount(static_cast<uint32_t>(std::max<int64_t>(frames, 0)));
            const double fps = static_cast<double>(videoFormat->GetFPSNumerator()) / videoFormat->GetFPSDenominator();
            for (uint32_t id = 1; id <= file->GetAudioChannelCount(); ++id)
            {
                CXMFMetaChannel* channel = nullptr;
                CLumriAudioFormat* audio = nullptr;
                if (file->GetChannelById(&channel, id) != CMediaFile::kOk ||
                    file->FetchChannelAudioFormat(&audio, channel) != CMediaFile::kOk || !audio)
                    break;
                const double rate = audio->GetSamplesPerSecond();
                if (rate <= 0)
                    continue;
                const auto samples = static_cast<int64_t>(audio->GetSampleCount());
                const auto s = static_cast<int64_t>(fps * static_cast<double>(samples) / rate + 0.5);
                frames = std::min(frames, s);
                const auto cap = static_cast<int64_t>(static_cast<double>(frames) * rate / fps + 5.5);
                audio->SetSampleCount(static_cast<uint64_t>(std::max<int64_t>(std::min(samples, cap), 0)));
            }
        }
    }
    catch (const std::exception& e)
    {
        file->AddParseError(1, std::string("Zarkit error: ") + e.what());
        return kMxfKitError;
    }
    catch (...)
    {
        file->AddParseError(1, "Error reading MXF file format or index. ");
        return kMxfKitError;
    }
    return 0;
}

void CMXFFileParserZarkit::ApplyPullDown(CXMFMetaChannel* video, CLumriVideoFormat* format, CLumriFrameMap*& map)
{
    std::string kind;
    double rate = 0;
    bool progressive = false;
    if (!ParseCaptureFpsAttribute(mediaFile->m_nrtMetadata, kind, rate, progressive))
        return;
    if (rate < 24)
        format->SetFPSNumerator(24000), format->SetFPSDenominator(1001);
    else if (rate == 24)
        format->SetFPSNumerator(24000), format->SetFPSDenominator(1000);
    else if (rate == 25)
        format->SetFPSNumerator(25000), format->SetFPSDenominator(1000);
    else if (rate < 30)
        format->SetFPSNumerator(30000), format->SetFPSDenominator(1001);
    else
        mediaFile->AddParseError(0, "Unhandled rate found in PullDownSetting  ");
    format->SetScan(progressive ? CLumriVideoFormat::kScanProgressive : CLumriVideoFormat::kScanUpperFirst);
    if (kind == "2-2" || !map)
        return;
    // 2:3 pull-down: the third frame of every five is a repeat.
    auto* kept = new CLumriVariableFrameSizeMap(std::max<uint32_t>(map->GetFrameCount(), 1));
    for (uint32_t i = 0; i < map->GetFrameCount(); ++i)
    {
        CLumriFrameIndex index;
        if (i % 5 == 2 || !map->GetStreamIndex(i, index))
            continue;
        kept->AddFrame(index.GetFrameStart(), index.GetFrameSize(), index.GetFrameType(), 0,
                       static_cast<uint8_t>(index.GetFrameParamSetIndex()));
    }
    if (mediaFile->SetChannelFrameMap(kept, video) != CMediaFile::kOk)
    {
        delete kept;
        return;
    }
    // Nothing else holds the old map yet: the opener waits for this parse.
    delete map;
    map = kept;
    format->SetFrameCount(kept->GetFrameCount());
}

uint32_t CMXFFileParserZarkit::FrameCount() const
{
    CXMFMetaChannel* video = nullptr;
    CLumriFrameMap* map = nullptr;
    if (mediaFile->GetChannelById(&video, 0) != CMediaFile::kOk ||
        mediaFile->FetchChannelFrameMap(&map, video) != CMediaFile::kOk || !map)
        return 0;
    return map->GetFrameCount();
}

int32_t CMXFFileParserZarkit::ContinueParse(CMediaFile* file)
{
    try
    {
        if (!randomReader)
            throw std::runtime_error("no reader");
        if (openFile)
            randomReader->continueParse(true);
        randomReader->readIndex(indexSID, true);
        FlushPendingFrame();
        if (countFromIndex)
        {
            CXMFMetaChannel* video = nullptr;
            CLumriFrameMap* map = nullptr;
            CLumriVideoFormat* format = nullptr;
            if (file->GetChannelById(&video, 0) == CMediaFile::kOk &&
                file->FetchChannelFrameMap(&map, video) == CMediaFile::kOk &&
                file->FetchChannelVideoFormat(&format, video) == CMediaFile::kOk && map && format)
            {
                editUnitCount = static_cast<int64_t>(map->GetFrameCount());
                format->SetFrameCount(std::max<uint32_t>(map->GetFrameCount(), 1));
            }
        }
        return 0;
    }
    catch (const std::exception& e)
    {
        file->AddParseError(1, std::string("Zarkit continue parse error: ") + e.what());
        return kMxfKitError;
    }
    catch (...)
    {
        file->AddParseError(1, "Error continue parsing MXF file. ");
        throw;
    }
}

void CMXFFileParserZarkit::FlushPendingFrame()
{
    if (!pendingFrame.valid)
        return;
    CXMFMetaChannel* video = nullptr;
    uint32_t rc = mediaFile->GetChannelById(&video, 0);
    if (rc != CMediaFile::kOk)
        throw rc;
    CLumriFrameMap* map = nullptr;
    rc = mediaFile->FetchChannelFrameMap(&map, video);
    if (rc != CMediaFile::kOk)
        throw rc;
    auto* variable = dynamic_cast<CLumriVariableFrameSizeMap*>(map);
    if (!variable)
        throw uint32_t(CMediaFile::kOtherType);
    const auto delta = static_cast<int8_t>(static_cast<uint8_t>(pendingFrame.number) -
                                           static_cast<uint8_t>(variable->GetFrameCount()));
    variable->AddFrame(pendingFrame.offset, pendingFrame.size, pendingFrame.type, delta, 0);
    pendingFrame.valid = false;
}

void CMXFFileParserZarkit::AppendAcquisitionMetadata(
    const std::vector<std::shared_ptr<AcquisitionMetadataObject>>& items)
{
    // In place: every frame of a file may add its sets.
    for (const auto& item : items)
        mediaFile->m_metadataList.emplace_back(std::shared_ptr<AcquisitionMetadataObject>(item));
}

void CMXFFileParserZarkit::ApplyCameraMetadata(const std::vector<std::shared_ptr<AcquisitionMetadataObject>>& items)
{
    const std::vector<boost::any> objects(items.begin(), items.end());
    const std::map<std::string, boost::any> values = BuildCameraAttributeMap(objects);
    if (values.empty())
        return;
    CXMFMetaChannel* video = nullptr;
    uint32_t rc = mediaFile->GetChannelById(&video, 0);
    if (rc != CMediaFile::kOk)
        throw rc;
    CameraMetadata* camera = nullptr;
    rc = mediaFile->FetchChannelCameraMetadata(&camera, video);
    if (rc != CMediaFile::kOk)
        throw rc;
    if (!camera)
    {
        camera = new CameraMetadata();
        rc = mediaFile->SetChannelCameraMetadata(camera, video);
        if (rc != CMediaFile::kOk)
        {
            delete camera;
            throw rc;
        }
    }
    camera->values.insert(values.begin(), values.end());
    CLumriVideoFormat* format = nullptr;
    rc = mediaFile->FetchChannelVideoFormat(&format, video);
    if (rc != CMediaFile::kOk)
        throw rc;
    if (format && format->GetCodec() == CLumriVideoFormat::kCodecRawM70)
        if (const uint32_t raw = RawCodecFromAcquisitionSets(objects))
            format->SetCodec(raw);
}

// ---------------------------------------------------------------------------
// Notifications

void CMXFFileParserZarkit::startStructure() { openFile = true; }

void CMXFFileParserZarkit::partitionPack(const KLVKey&, const PartitionPack& pack, uint64_t essenceOffset)
{
    partitions.push_back(PartitionEntry{pack, essenceOffset});
}

void CMXFFileParserZarkit::partitionKey(const KLVKey& key)
{
    if (key[13] == 0x04)
        openFile = false;
}

void CMXFFileParserZarkit::nrtMetadata(const uint8_t* data, size_t length)
{
    if (length != 0 && data)
        mediaFile->SetNRTMetadata(std::string(reinterpret_cast<const char*>(data), length));
}

void CMXFFileParserZarkit::startIndex() { indexedEnd = -1; }

bool CMXFFileParserZarkit::acceptElement(const KLVKey& key)
{
    // Asked for every element of the file: the item byte first.
    switch (key[12])
    {
    case 0x07:
    case 0x17: return key.matches(kGcElementPattern);
    case 0x04:
    case 0x14: return key.matches(kGcSystemPattern);
    default: return false;
    }
}

void CMXFFileParserZarkit::dataElement(const KLVKey& key, const uint8_t* data, size_t length)
{
    if (key != kAncDataElement)
        return;
    std::vector<uint8_t> bytes(data, data + length);
    std::vector<AncPacket> packets;
    DecodeAncPacketList(bytes, packets);
    if (packets.empty())
        return;
    if (!acquisitionParser)
        acquisitionParser = createMXFAcquisitionMetadataModelParser();
    const auto objects = ParseAncAcquisitionMetadata(packets, acquisitionParser);
    ApplyCameraMetadata(objects);
    AppendAcquisitionMetadata(objects);
}

void CMXFFileParserZarkit::pictureMetadata(const std::vector<MXFMetadataItem>& items)
{
    if (!acquisitionParser)
        acquisitionParser = createMXFAcquisitionMetadataModelParser();
    std::vector<AcquisitionMetadataItem> coded;
    for (const MXFMetadataItem& item : items)
        coded.push_back(AcquisitionMetadataItem{item.tag, item.value});
    AppendAcquisitionMetadata(acquisitionParser->parse(coded));
}

#include "CAvcEncGateway.h"

#include <algorithm>
#include <cstring>

#include "CAvcEncCore_C.h"
#include "ExParams.h"
#include "ParameterChecks.h"
#include "PresetDefaults.h"

namespace tvcore {

CAvcEncGateway::CAvcEncGateway() = default;

CAvcEncGateway::~CAvcEncGateway()
{
    ReleaseImpl();
}

uint32_t CAvcEncGateway::CreateImpl(int32_t instanceSize)
{
    return instanceSize < 8 ? uint32_t(TVENC_ERR_NO_MEMORY) : 0u;
}

uint32_t CAvcEncGateway::ReleaseImpl()
{
    if (!core_)
        return 0;
    const uint32_t rc = core_->Shutdown();
    AlignedDelete(core_);
    core_ = nullptr;
    return rc;
}

uint32_t CAvcEncGateway::InitializeImpl(uint32_t formatType, uint32_t formatKind)
{
    if (!IsKnownFormatType(formatType) || !IsKnownFormatKind(formatKind))
        return TVENC_ERR_FORMAT;
    deriveEncoderSettings(params_, formatType, formatKind, ProcessorCount());
    params_.encParamGiven = 0;
    pictureCounter_ = 0;
    firstPicture_ = true;
    return 0;
}

uint32_t CAvcEncGateway::GetExParamImpl(tagTVENC_EX_PARAM* entries, int count)
{
    if (!entries || count < 0)
        return TVENC_ERR_ARGUMENT;
    for (int i = 0; i < count; ++i)
        GetExParamEntry(params_, entries[i]);
    return 0;
}

uint32_t CAvcEncGateway::SetExParamImpl(const tagTVENC_EX_PARAM* entries, int count)
{
    if (!entries || count < 0)
        return TVENC_ERR_ARGUMENT;
    for (int i = 0; i < count; ++i) {
        const uint32_t rc = SetExParamEntry(params_, entries[i]);
        if (rc != 0)
            return rc; // the entries before it stay applied
    }
    return 0;
}

uint32_t CAvcEncGateway::SendEncCommandImpl(tagTVENC_EX_PARAM* commands, int count)
{
    if (!commands || count < 0)
        return TVENC_ERR_ARGUMENT;
    AvcCoreSettings& s = params_;
    int64_t rate = s.bitRate, maxRate = s.Get(TVENC_EXP_MAX_BITRATE), buffer = -1, level = -1;
    bool rateGiven = false;
    for (int i = 0; i < count; ++i) {
        const int32_t v = int32_t(uint32_t(commands[i].value));
        switch (commands[i].id) {
        case TVENC_CMD_11115: rate = v; rateGiven = true; break;
        case TVENC_CMD_49837: maxRate = v; break;
        case TVENC_CMD_32468: buffer = v; break;
        case TVENC_CMD_47754: level = v; break;
        default: break;
        }
    }
    const bool vcl = s.presetByteJ == 1;
    const int64_t nalCpb = s.Get(TVENC_EXP_CPB_SIZE_NAL), vclCpb = s.Get(TVENC_EXP_CPB_SIZE_VCL);
    const int64_t mbs = int64_t(s.alignedWidth / 16) * (s.alignedHeight / 16);
    const int64_t minRate = vcl ? 32000 : mbs < 1351 ? 64000 : 128000;
    const int64_t hrd = s.Get(vcl ? TVENC_EXP_HRD_BITRATE_VCL : TVENC_EXP_HRD_BITRATE_NAL);
    int64_t inUse = buffer == -1 ? s.bufferInUse : buffer == 0 ? nalCpb : buffer;
    if (rate < minRate)
        return TVENC_ERR_COMMAND_REJECTED;
    if (maxRate < rate || maxRate > hrd)
        return TVENC_ERR_COMMAND_REJECTED;
    if (inUse > nalCpb || rate * s.frameDuration >= inUse * s.timeScale)
        return TVENC_ERR_COMMAND_REJECTED;
    if (level != -1 && (level > nalCpb || level > vclCpb))
        return TVENC_ERR_COMMAND_REJECTED;
    s.bufferInUse = int32_t(inUse);
    s.Set(TVENC_EXP_MAX_BITRATE, int32_t(maxRate));
    s.bufferLevel = int32_t(level);
    s.bitRate = int32_t((rateGiven ? rate : int64_t(s.bitRate)) * s.Get(TVENC_EXP_RATE_PERCENT) / 100);
    return 0;
}

uint32_t CAvcEncGateway::Check(bool boot)
{
    // The parallel intra unit encoders are not part of this library yet, so
    // a boot that needs them fails the check of their count.
    const uint32_t rc = CheckAndCompleteParameters(params_, checkCounter_, getCpuLevel(), !boot);
    startSeconds_ = params_.startSeconds;
    startTicks_ = params_.startTicks;
    startScale_ = params_.timeScale;
    return rc;
}

uint32_t CAvcEncGateway::GetHeapSizeImpl(int* size)
{
    if (!size)
        return TVENC_ERR_ARGUMENT;
    const uint32_t rc = Check(false);
    if (rc != 0)
        return rc;
    *size = 0; // the encoder needs no heap from the caller
    return 0;
}

uint32_t CAvcEncGateway::BootupImpl(void* heap, uint32_t heapSize)
{
    (void)heap;
    uint32_t rc = Check(true);
    if (rc != 0)
        return rc;
    if (heapSize != 0)
        return TVENC_ERR_HEAP_SIZE;
    // The checks let through only stores the standard core encodes.
    if (!core_) {
        core_ = AlignedNew<CAvcEncCore_C>();
        if (!core_)
            return TVENC_ERR_NO_MEMORY;
    }
    core_->Reset();
    SetInputRingCapacity(std::max<int>(params_.Get(TVENC_EXP_INPUT_DEPTH), 4));
    return core_->Bootup(nullptr, 0, &params_);
}

uint32_t CAvcEncGateway::GetBasicParamImpl(tagTVENC_BASIC_PARAM* out)
{
    out->width = params_.width;
    out->height = params_.height;
    out->chromaFormat = params_.chromaFormat;
    out->bitRate = params_.bitRate;
    out->frameDuration = params_.frameDuration;
    out->timeScale = params_.timeScale;
    return 0;
}

uint32_t CAvcEncGateway::GetEncParamImpl(tagTVENC_ENC_PARAM* out)
{
    out->gopSeconds = params_.gopSeconds;
    out->gopTicks = params_.gopTicks;
    return 0;
}

uint32_t CAvcEncGateway::SetBasicParamImpl(const tagTVENC_BASIC_PARAM* in)
{
    params_.width = int16_t(in->width);
    params_.height = int16_t(in->height);
    params_.chromaFormat = in->chromaFormat;
    params_.bitRate = in->bitRate;
    params_.frameDuration = in->frameDuration;
    params_.timeScale = in->timeScale;
    if (params_.formatType == 1088 && params_.formatKind == 610 &&
        (in->frameDuration == 4004 || in->frameDuration == 4800) && in->timeScale == 240000) {
        params_.Set(TVENC_EXP_37173, 1);
        params_.Set(TVENC_EXP_37174, 1);
    }
    return 0;
}

uint32_t CAvcEncGateway::SetEncParamImpl(const tagTVENC_ENC_PARAM* in)
{
    params_.gopSeconds = in->gopSeconds;
    params_.gopTicks = in->gopTicks;
    return 0;
}

uint32_t CAvcEncGateway::GetRuntimeInfoImpl(tagTVENC_RUNTIME_INFO* out)
{
    out->codedWidth = params_.alignedWidth;
    out->codedHeight = params_.alignedHeight;
    out->streamBufferBytes = params_.cpbBytes;
    return 0;
}

void CAvcEncGateway::FillRecord(MpxPictureRecord& r, const tagTVENC_PIC_TIMING& t, int i)
{
    const uint32_t seconds = i ? t.seconds1 : t.seconds0, ticks = i ? t.ticks1 : t.ticks0;
    const int32_t scale = int32_t(i ? t.timeScale1 : t.timeScale0);
    const MpxTime input = Normalised(int64_t(seconds), int64_t(ticks), scale);
    r.presentation = Normalised(int64_t(input.seconds) + startSeconds_, int64_t(input.ticks) + startTicks_, scale);
    r.pictureType = t.pictureType[i];
    r.pictureNumber = t.pictureNumber[i];
    const int mbs = params_.alignedWidth * params_.alignedHeight;
    if (params_.Interlaced()) {
        if (t.structure == 1 || t.structure == 2) {
            const bool top = t.structure == 1;
            r.code = uint8_t(i == 0 ? (top ? 1 : 3) : (top ? 7 : 5));
            r.pictureStructure = uint8_t((i == 0) == top ? 1 : 2);
            r.structureWord = top ? 3 : 1; // bit 0 a field pair, bit 1 top field first
        }
        r.macroblocks = mbs / 512;
    } else {
        r.code = 0;
        r.pictureStructure = uint8_t(t.structure);
        r.structureWord = 0;
        r.macroblocks = mbs / 256;
    }
    r.counter = pictureCounter_++;
    r.codedBytes = r.codedWord = 0;
    r.flags = 0;
    r.firstPicture = firstPicture_ ? 2 : 0;
    firstPicture_ = false;
    const AvcCoreSettings& s = params_;
    r.bitRate = s.bitRate;
    r.maxBitRate = s.Get(TVENC_EXP_MAX_BITRATE);
    r.maxBitRateChanged = r.maxBitRate == lastMaxBitRate_ ? -1 : r.maxBitRate;
    lastMaxBitRate_ = r.maxBitRate;
    r.bufferInUse = s.bufferInUse;
    r.bufferLevel[0] = r.bufferLevel[1] = s.bufferLevel;
    r.oneShot = s.oneShotWord;
    params_.oneShotWord = int32_t(0x80000000u);
    const uint32_t copied[] = {37185, 37186, 58752, 58753, 10576, 56608, 39176, 39181};
    for (size_t k = 0; k < sizeof copied / sizeof copied[0]; ++k)
        r.copies[k] = uint8_t(s.Get(copied[k]));
    r.copies[8] = uint8_t(r.code & 1);
    r.copies[9] = s.Get(39177) != 0;
    r.copies[10] = s.Get(39178) != 0;
    r.copies[11] = s.Get(39179) != 0;
    r.copies[12] = s.Get(37173) == 0 || s.Get(37174) || s.Get(37185) || s.Get(37186);
}

uint32_t CAvcEncGateway::PreparePicture(MpxPictureRecord* first, MpxPictureRecord* second,
                                        const tagTVENC_PIC_TIMING* t)
{
    const bool pair = t->structure == 1 || t->structure == 2;
    if (int32_t(t->timeScale0) != params_.timeScale)
        return TVENC_ERR_TIMESCALE;
    for (int i = 0; i < (pair ? 2 : 1); ++i) {
        if (i == 1 && int32_t(t->timeScale1) != params_.timeScale)
            return TVENC_ERR_TIMESCALE;
        if (t->pictureType[i] == 100 &&
            !(params_.Get(16003) == 1 && !params_.Interlaced() && pictureCounter_ != 0))
            return TVENC_ERR_PICTURE_TYPE;
        FillRecord(i == 0 ? *first : *second, *t, i);
    }
    if (!pair || !params_.Interlaced())
        first->structureWord &= ~1;
    return 0;
}

uint32_t CAvcEncGateway::ApplyPictureOptions(MpxPictureRecord* first, MpxPictureRecord* second,
                                             const tagTVENC_PIC_OPTION* o, bool report)
{
    const bool pair = (first->structureWord & 1) != 0 && first != second;
    for (MpxPictureRecord* r : {first, second}) {
        r->controlA = r->controlB = -1;
        r->qp = -999;
        r->qpGiven = 0;
        r->matrixIndex = -1;
        r->matrixInUse = 0;
        if (params_.Get(TVENC_EXP_47024))
            r->seiCount = 0;
    }
    if (!o)
        return 0;
    const uint32_t refused = report ? uint32_t(TVENC_ERR_PICTURE_OPTION) : 0u;
    if (o->controlKind == 1 && params_.Get(TVENC_EXP_39777) == 3) {
        const tagTVENC_PIC_CONTROL* c = o->control;
        if (!c || (c->kind != 0 && c->kind != 1) || c->valueB0 < -1 || c->valueB0 > params_.Get(42864))
            return refused;
        first->controlA = c->valueA0;
        first->controlB = c->valueB0;
        if (pair) {
            second->controlA = c->valueA1;
            second->controlB = c->valueB1;
        }
    } else if (o->controlKind > 1) {
        return refused;
    }
    if (params_.Get(TVENC_EXP_39200)) {
        first->qp = o->qp;
        if (pair)
            second->qp = -999;
    }
    if (o->qp != -999)
        first->qpGiven = 1;
    const int seiMode = params_.Get(TVENC_EXP_47024);
    if (seiMode == 1 || seiMode == 2) {
        // A payload longer than its slot is refused, so a recorded length
        // never claims more bytes than were copied.
        auto copyList = [](MpxPictureRecord* r, tagTVENC_SEI_PAYLOAD* const* list, uint32_t count, uint32_t max) {
            if (count < 1 || count > max)
                return true;
            for (uint32_t k = 0; k < count; ++k) {
                if (!list[k] || list[k]->length > sizeof list[k]->data)
                    return false;
                if (r->seiCount >= uint32_t(kMaxSeiPerRecord))
                    return false;
                MpxSeiSlot& slot = r->sei[r->seiCount++];
                slot.length = list[k]->length;
                std::memcpy(slot.payload, list[k]->data, slot.length);
            }
            return true;
        };
        if (!copyList(first, o->sei, o->seiCount, 4))
            return TVENC_ERR_ARGUMENT;
        if (seiMode == 2) {
            if (!copyList(first, o->sei2, o->seiCount2, 3))
                return TVENC_ERR_ARGUMENT;
            if (pair && !copyList(second, o->sei2 + 3, o->seiCount3, 3))
                return TVENC_ERR_ARGUMENT;
        }
    }
    if (params_.hasMatrixTable) {
        const int profile = params_.Get(TVENC_EXP_PROFILE_IDC);
        for (int i = 0; i < (pair ? 2 : 1); ++i) {
            const int index = i == 0 ? o->matrixIndex0 : o->matrixIndex1;
            if (index < -1)
                return refused;
            if ((profile == 66 || profile == 77) ? index != -1 : !IsValidMatrixSelection(params_, index, true))
                return refused;
            MpxPictureRecord* r = i == 0 ? first : second;
            r->matrixIndex = index;
            r->matrixInUse = index != -1;
        }
    }
    if (params_.Get(TVENC_EXP_37283) == 1) {
        if (o->option0 >= 0 && o->option0 <= 3)
            first->option = o->option0;
        if (pair && o->option1 >= 0 && o->option1 <= 3)
            second->option = o->option1;
    }
    return 0;
}

uint32_t CAvcEncGateway::ApplyPictureParams(MpxPictureRecord* first, MpxPictureRecord* second,
                                            const tagTVENC_PIC_ENC_PARAM* perField)
{
    for (MpxPictureRecord* r : {first, second}) {
        std::fill(r->pairCount, r->pairCount + 3, 0);
        std::fill(r->pairPointer, r->pairPointer + 3, nullptr);
    }
    if (!perField)
        return 0;
    const bool pair = (first->structureWord & 1) != 0 && first != second;
    for (int i = 0; i < (pair ? 2 : 1); ++i) {
        MpxPictureRecord* r = i == 0 ? first : second;
        for (int k = 0; k < 3; ++k) {
            int32_t count;
            const void* pointer;
            std::memcpy(&count, perField[i].bytes + 8 + 16 * k, sizeof count);
            std::memcpy(&pointer, perField[i].bytes + 16 + 16 * k, sizeof pointer);
            r->pairCount[k] = count;
            r->pairPointer[k] = count ? pointer : nullptr;
        }
    }
    return 0;
}

} // namespace tvcore

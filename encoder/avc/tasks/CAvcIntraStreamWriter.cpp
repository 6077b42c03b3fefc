#include "CAvcIntraStreamWriter.h"

#include <climits>

#include "CAvcBitGenerator.h"
#include "CHmlMbInfo.h"
#include "CVBNObject.h"

namespace tvcore {

CAvcIntraStreamWriter::CAvcIntraStreamWriter() = default;
CAvcIntraStreamWriter::~CAvcIntraStreamWriter() = default;

uint32_t CAvcIntraStreamWriter::Init(const AvcSequenceParams& sps, const AvcPictureParams& pps)
{
    sps_ = sps;
    pps_ = pps;
    nonVcl_ = std::make_unique<CAvcNonVclBitGenerator>();
    return nonVcl_->Init();
}

uint32_t CAvcIntraStreamWriter::WriteParameterSets(uint8_t* out, size_t capacity, size_t* bytes)
{
    *bytes = 0;
    if (!nonVcl_ || !out)
        return kStatusNullArgument;
    if (capacity > size_t(INT32_MAX / 8))
        capacity = size_t(INT32_MAX / 8);
    size_t used = 0;
    BitGeneratorSetup setup;
    setup.sequence = &sps_;
    setup.picture = &pps_;
    setup.delimiter[1] = 0; // primary_pic_type 0: I slices only
    uint32_t status = 0;
    bool first = true;
    auto unit = [&](int kind, uint8_t refIdc, uint8_t type) {
        if (status >= 256 || (status & kStatusBufferFull))
            return;
        setup.output = out + used;
        setup.capacity = int32_t(capacity - used);
        nonVcl_->Configure(setup, first ? 0 : 1);
        first = false;
        const NalHeaderInfo h{0, refIdc, type};
        int32_t a = 0, b = 0;
        status |= nonVcl_->Output(kind, &h, &a, &b);
        // A unit that did not fit may count more bits than it stored.
        used += size_t(a + b) / 8;
        if (used > capacity) {
            used = capacity;
            status |= kStatusBufferFull;
        }
    };
    unit(kNalAccessUnitDelimiter, 0, 9);
    unit(kNalSps, 3, 7);
    unit(kNalPps, 3, 8);
    *bytes = used;
    return status;
}

CAvcIntraSliceWriter::CAvcIntraSliceWriter() = default;
CAvcIntraSliceWriter::~CAvcIntraSliceWriter() = default;

uint32_t CAvcIntraSliceWriter::Init(int cpuLevel, const AvcSequenceParams& sps, const AvcPictureParams& pps,
                                    int widthMbs, int heightMbs)
{
    if (widthMbs <= 0 || heightMbs <= 0)
        return kStatusNullArgument;
    sps_ = sps;
    pps_ = pps;
    widthMbs_ = widthMbs;
    heightMbs_ = heightMbs;
    initTable_.assign(4 * kCabacTableRowBytes, 0);
    CAvcCabacCtxTableAccessor_W filler;
    filler.tables = initTable_.data();
    filler.FillInitTables();
    tables_.initTable = initTable_.data();
    rows_.assign(size_t(4 * (widthMbs + 2) + 8), MbInfo{});
    cabac_.reset();
    cavlc_.reset();
    if (pps_.entropy_coding_mode_flag) {
        cabac_ = std::make_unique<CAvcCabacVclBitGenerator>();
        return cabac_->Init(cpuLevel, sps_);
    }
    cavlc_ = std::make_unique<CAvcCavlcVclBitGenerator>();
    return cavlc_->Init(cpuLevel, sps_);
}

uint32_t CAvcIntraSliceWriter::WriteSlice(uint8_t* out, size_t capacity, int64_t* bits, int firstMb, int endMb,
                                          int sliceQp, bool deblocking, int idrPicId, MbCodingRecord* mbs,
                                          MacroblockCoefficients* coeffs)
{
    *bits = 0;
    if ((!cabac_ && !cavlc_) || !out || !mbs || !coeffs || firstMb < 0 || endMb <= firstMb ||
        endMb > widthMbs_ * heightMbs_)
        return kStatusNullArgument;
    if (capacity > size_t(INT32_MAX / 8))
        capacity = size_t(INT32_MAX / 8);
    BitGeneratorSetup setup;
    setup.sequence = &sps_;
    setup.picture = &pps_;
    setup.sliceTables = &tables_;
    setup.mbInfoRows = rows_.data();
    setup.pictureWidth = widthMbs_ * 16;
    setup.sequenceScalingMatrix = 1;
    setup.mbRecords = mbs;
    setup.coeffRecords = coeffs;
    AvcSliceHeaderParams h;
    h.first_mb_in_slice = uint16_t(firstMb);
    h.slice_type = 7; // I, every slice of the picture
    h.frame_num = 0;
    h.idr_pic_id = uint32_t(idrPicId);
    h.pic_order_cnt_lsb = 0;
    h.num_ref_idx_l0_active_minus1 = pps_.num_ref_idx_l0_default_active_minus1;
    h.num_ref_idx_l1_active_minus1 = pps_.num_ref_idx_l1_default_active_minus1;
    h.slice_qp_delta = int8_t(sliceQp - 26 - pps_.pic_init_qp_minus26);
    h.disable_deblocking_filter_idc = deblocking ? 0 : 1;
    setup.sliceHeader = &h;
    setup.firstMb = firstMb;
    setup.endMb = endMb;
    setup.output = out;
    setup.capacity = int32_t(capacity);
    const NalHeaderInfo nal{0, 3, 5};
    int32_t a = 0, b = 0;
    uint32_t status;
    if (cabac_) {
        cabac_->Configure(setup, 1, 1);
        status = cabac_->Output(kNalSlice, &nal, &a, &b);
    } else {
        cavlc_->Configure(setup, 1, 1);
        status = cavlc_->Output(kNalSlice, &nal, &a, &b);
    }
    *bits = int64_t(a) + b;
    return status;
}

} // namespace tvcore

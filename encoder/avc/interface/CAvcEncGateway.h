// The H.264 gateway behind an encoder instance: the parameter store and its
// checks, the choice and boot of the core, and the picture records made from
// the caller's timing and options.
#pragma once

#include "CMpxEncGateway.h"

namespace tvcore {

class CAvcEncGateway : public CMpxEncGateway {
public:
    CAvcEncGateway();
    ~CAvcEncGateway() override;

    uint32_t CheckCounter() const { return checkCounter_; }

protected:
    uint32_t CreateImpl(int32_t instanceSize) override;
    uint32_t ReleaseImpl() override;
    uint32_t InitializeImpl(uint32_t formatType, uint32_t formatKind) override;
    uint32_t GetExParamImpl(tagTVENC_EX_PARAM* entries, int count) override;
    uint32_t SetExParamImpl(const tagTVENC_EX_PARAM* entries, int count) override;
    uint32_t SendEncCommandImpl(tagTVENC_EX_PARAM* commands, int count) override;
    uint32_t GetHeapSizeImpl(int* size) override;
    uint32_t BootupImpl(void* heap, uint32_t heapSize) override;
    uint32_t GetBasicParamImpl(tagTVENC_BASIC_PARAM* out) override;
    uint32_t GetEncParamImpl(tagTVENC_ENC_PARAM* out) override;
    uint32_t SetBasicParamImpl(const tagTVENC_BASIC_PARAM* in) override;
    uint32_t SetEncParamImpl(const tagTVENC_ENC_PARAM* in) override;
    uint32_t GetRuntimeInfoImpl(tagTVENC_RUNTIME_INFO* out) override;
    uint32_t PreparePicture(MpxPictureRecord* first, MpxPictureRecord* second,
                            const tagTVENC_PIC_TIMING* timing) override;
    uint32_t ApplyPictureOptions(MpxPictureRecord* first, MpxPictureRecord* second, const tagTVENC_PIC_OPTION* option,
                                 bool report) override;
    uint32_t ApplyPictureParams(MpxPictureRecord* first, MpxPictureRecord* second,
                                const tagTVENC_PIC_ENC_PARAM* perField) override;
    uint32_t GetFrameDuration() override { return uint32_t(params_.frameDuration); }
    uint32_t GetTimeScale() override { return uint32_t(params_.timeScale); }
    int GetInputDepth() override { return params_.Get(TVENC_EXP_INPUT_DEPTH); }

private:
    uint32_t Check(bool boot);
    void FillRecord(MpxPictureRecord& r, const tagTVENC_PIC_TIMING& t, int i);

    uint32_t checkCounter_ = 2048;
    int32_t startSeconds_ = 0, startTicks_ = -1, startScale_ = 1;
    int32_t pictureCounter_ = 0;
    bool firstPicture_ = false;
    int32_t lastMaxBitRate_ = -1;
};

} // namespace tvcore

// Scalers of 8-bit 4:2:0 pictures for converting video streams: through the
// image scaler module (active area, aspect ratios, fit modes), or the
// built-in area-averaging downscaler when the module is missing.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/KuSharedLibrary.h"
#include "fileio/KuReadStream.h"
#include "fileio/ScalerRecords.h"

class Stretch_Base
{
public:
    virtual ~Stretch_Base() = default;
    virtual HRESULT Stretch(const uint8_t* source, uint32_t sourceSize, uint8_t* target, uint32_t targetSize) = 0;
};

// The module's six entry points.
class MCScalerWraper
{
public:
    virtual ~MCScalerWraper() = default;
    // KU_S_OK, or KU_E_MODULE_LOAD when the module or an entry is missing.
    HRESULT Load();
    void Unload() { m_module.Unload(); }

    CreateIScalerFn createIScaler = nullptr;
    ISConfigInputFn configInput = nullptr;
    ISConfigOutputFn configOutput = nullptr;
    ISConfigTransformFn configTransform = nullptr;
    ISTransformFn transform = nullptr;
    DeleteIScalerFn deleteIScaler = nullptr;

private:
    KuSharedLibrary m_module;
};

enum ScalingMode : int32_t {
    kScaleStretch = 0,
    kScaleFitWidth = 1,
    kScaleFitHeight = 2,
};

class Stretch_MCScaler : public Stretch_Base
{
public:
    ~Stretch_MCScaler() override;
    HRESULT Setup(const VideoStreamFormat& source, uint32_t targetWidth, uint32_t targetHeight, double targetAspect,
                  int32_t mode);
    HRESULT Stretch(const uint8_t* source, uint32_t sourceSize, uint8_t* target, uint32_t targetSize) override;

    // The records of the last Setup.
    const ScalerPictureFormat& Input() const { return m_input; }
    const ScalerPictureFormat& Output() const { return m_output; }
    const ScalerTransform& Transform() const { return m_transform; }

private:
    std::unique_ptr<MCScalerWraper> m_wrapper;
    void* m_handle = nullptr;
    ScalerPictureFormat m_input{};
    ScalerPictureFormat m_output{};
    ScalerTransform m_transform{};
};

class Stretch_I420_To_I420 : public Stretch_Base
{
public:
    HRESULT Setup(uint32_t sourceWidth, uint32_t sourceHeight, uint32_t targetWidth, uint32_t targetHeight);
    HRESULT Stretch(const uint8_t* source, uint32_t sourceSize, uint8_t* target, uint32_t targetSize) override;

private:
    std::vector<uint32_t> m_accumulator;
    uint32_t m_sourceWidth = 0, m_sourceHeight = 0, m_targetWidth = 0, m_targetHeight = 0;
    double m_factorX = 0, m_factorY = 0;
    uint32_t m_stepX = 1, m_stepY = 1;
};

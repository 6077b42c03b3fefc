// What a converting video stream tells its owner about each source frame it
// decodes during a render.
#pragma once

#include <cstdint>
#include <memory>

#include "params/ParamTypes.h"

class IImage;

class IKuRenderEventHandler
{
public:
    // May change the frame index; a negative result fails that frame read.
    virtual HRESULT VideoFrameDecodeNotification(int64_t& frame, std::shared_ptr<IImage>& image) = 0;

protected:
    ~IKuRenderEventHandler() = default;
};

// A decoded I420 stream given as v210 pictures of the same size: the 10-bit
// 4:2:2 layout the XAVC Intra encoder takes.
#pragma once

#include <memory>

#include "fileio/KuReadStream.h"

class IImagePool;

std::shared_ptr<IKuReadVideoStream> MakeV210FromI420Stream(std::shared_ptr<IKuReadVideoStream> source,
                                                           std::shared_ptr<IImagePool> pool);

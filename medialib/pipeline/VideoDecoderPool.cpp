#include "pipeline/VideoDecoderPool.h"

std::shared_ptr<IPEVideoDecoderPool> MakeVideoDecoderPool()
{
    return std::make_shared<VideoDecoderPool>();
}

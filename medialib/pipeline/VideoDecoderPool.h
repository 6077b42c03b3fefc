// The pool of video decoders shared by the reader classes of one registry.
// It holds no decoders yet: the readers that decode are still to come.
#pragma once

#include <memory>

class IPEVideoDecoderPool
{
public:
    virtual ~IPEVideoDecoderPool() = default;
};

class VideoDecoderPool : public IPEVideoDecoderPool
{
};

std::shared_ptr<IPEVideoDecoderPool> MakeVideoDecoderPool();

// A metadata model factory over a fixed list of factories, handed to a
// writer chain so that the header metadata is coded with each of them.
#pragma once

#include <memory>
#include <vector>

#include "ZarkitMetadataFactory.h"

class MetadataFactories : public zarkit::MXFMetadataModelFactory
{
public:
    explicit MetadataFactories(std::vector<std::shared_ptr<zarkit::MXFMetadataFactory>> factories)
        : m_factories(std::move(factories))
    {
    }
    const std::vector<std::shared_ptr<zarkit::MXFMetadataFactory>>& getFactories() const override { return m_factories; }

private:
    const std::vector<std::shared_ptr<zarkit::MXFMetadataFactory>> m_factories;
};

// The list of the XAVC VBR muxer: the kit's default factory, then its MPEG
// factory.
std::shared_ptr<MetadataFactories> MakeDefaultAndMpegFactories();

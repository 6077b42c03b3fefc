#include "mxfwriter/MetadataFactories.h"

std::shared_ptr<MetadataFactories> MakeDefaultAndMpegFactories()
{
    return std::make_shared<MetadataFactories>(std::vector<std::shared_ptr<zarkit::MXFMetadataFactory>>{
        zarkit::createZarkitDefaultMetadataFactory(), std::make_shared<zarkit::MXFMPEGMetadataModelFactory>()});
}

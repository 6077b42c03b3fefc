#include "mxfwriter/ColorPrimariesWriter.h"

#include "ZarkitHeaderMetadata.h"
#include "core/util/Assert.h"

const zarkit::KLVKey& Bt2020ColourPrimaries()
{
    static const zarkit::KLVKey label({6, 0x0E, 0x2B, 0x34, 4, 1, 1, 0x0D, 4, 1, 1, 1, 3, 4, 0, 0});
    return label;
}

namespace {

std::shared_ptr<zarkit::PictureDescriptor> PictureDescriptorOf(const zarkit::SourcePackage& package)
{
    const std::shared_ptr<zarkit::GenericDescriptor> descriptor = package.getDescriptor();
    if (auto multiple = std::dynamic_pointer_cast<zarkit::MultipleDescriptor>(descriptor)) {
        for (size_t i = 0; i < multiple->countFileDescriptors(); ++i)
            if (auto picture = std::dynamic_pointer_cast<zarkit::PictureDescriptor>(multiple->getFileDescriptorAt(i)))
                return picture;
        return nullptr;
    }
    return std::dynamic_pointer_cast<zarkit::PictureDescriptor>(descriptor);
}

} // namespace

void ColorPrimariesWriter::metadataModel(std::vector<std::shared_ptr<zarkit::MetadataRoot>>& model)
{
    auto preface = model.empty() ? nullptr : std::dynamic_pointer_cast<zarkit::Preface>(model.front());
    util::Assert(preface != nullptr, "model starts with Preface");
    if (const std::shared_ptr<zarkit::ContentStorage> storage = preface->getContentStorage()) {
        // Only the first source package is looked at.
        for (size_t i = 0; i < storage->countPackages(); ++i) {
            auto package = std::dynamic_pointer_cast<zarkit::SourcePackage>(storage->getPackageAt(i));
            if (!package)
                continue;
            if (auto picture = PictureDescriptorOf(*package))
                picture->setColourPrimaries(Bt2020ColourPrimaries());
            break;
        }
    }
    getWriter()->metadataModel(model);
}

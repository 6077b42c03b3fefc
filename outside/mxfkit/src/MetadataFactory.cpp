#include "ZarkitMetadataFactory.h"

#include "HeaderMetadata.h"
#include "Records.h"
#include "ZarkitHeaderMetadata.h"
#include "ZarkitWriter.h"

#include <set>
#include <sstream>

namespace zarkit {

namespace {

bool isStructuralSet(const KLVKey &key) { return key.startsWith(keys::headerSetPrefix, 13) && key[15] == 0; }
// MPEG video descriptor and AVC sub-descriptor.
bool isMpegSet(const KLVKey &key) { return isStructuralSet(key) && (key[14] == 0x51 || key[14] == 0x6E); }

class DefaultMetadataFactory : public MXFMetadataFactory {
public:
    const char *getType() const override { return "default"; }
    bool canCode(const KLVKey &setKey) const override { return isStructuralSet(setKey) && !isMpegSet(setKey); }
};

void PutBE16(std::vector<uint8_t> &v, size_t x)
{
    v.push_back(uint8_t(x >> 8));
    v.push_back(uint8_t(x));
}

} // namespace

std::vector<uint8_t> MXFMetadataFactory::code(const MetadataRoot &set) const
{
    std::vector<uint8_t> v;
    for (const MetadataRoot::Item &i : set.items()) {
        if (i.value.size() > 0xFFFF)
            throw Error(std::string("metadata factory: an item of ") + set.className() + " is too long");
        PutBE16(v, i.tag);
        PutBE16(v, i.value.size());
        v.insert(v.end(), i.value.begin(), i.value.end());
    }
    return v;
}

const std::vector<std::shared_ptr<MXFMetadataFactory>> &MXFMetadataModelFactory::getFactories() const
{
    static const std::vector<std::shared_ptr<MXFMetadataFactory>> none;
    return none;
}

std::shared_ptr<MXFMetadataFactory> MXFMetadataModelFactory::factoryFor(const KLVKey &setKey) const
{
    for (const auto &f : getFactories())
        if (f && f->canCode(setKey))
            return f;
    return nullptr;
}

std::vector<uint8_t> MXFMetadataModelFactory::code(const MetadataRoot &set) const
{
    const auto f = factoryFor(set.setKey());
    if (!f)
        throw Error(std::string("metadata factory: no factory codes ") + set.className() + " " +
                    set.setKey().toString());
    return f->code(set);
}

std::shared_ptr<MXFMetadataFactory> createZarkitDefaultMetadataFactory()
{
    return std::make_shared<DefaultMetadataFactory>();
}

const std::vector<std::shared_ptr<MXFMetadataFactory>> &MXFMPEGMetadataModelFactory::getFactories() const
{
    class MpegSets : public MXFMetadataFactory {
    public:
        const char *getType() const override { return "MPEG descriptors"; }
        bool canCode(const KLVKey &setKey) const override { return isMpegSet(setKey); }
    };
    static const std::vector<std::shared_ptr<MXFMetadataFactory>> list{std::make_shared<MpegSets>()};
    return list;
}

std::vector<std::shared_ptr<MetadataRoot>> parseHeaderMetadata(const std::vector<uint8_t> &bytes)
{
    return HeaderMetadataBuilder::build(bytes.data(), bytes.size(), 0, nullptr);
}

std::vector<uint8_t> codeHeaderMetadata(const std::vector<std::shared_ptr<MetadataRoot>> &model,
                                        const std::shared_ptr<MXFMetadataModelFactory> &factory)
{
    const std::shared_ptr<MXFMetadataFactory> fallback = factory ? nullptr : createZarkitDefaultMetadataFactory();
    auto buffer = std::make_shared<std::ostringstream>();
    ZarkitWriter out(buffer);
    out.writePrimer();
    std::set<const MetadataRoot *> written;
    std::vector<std::shared_ptr<MetadataRoot>> stack(model.rbegin(), model.rend());
    while (!stack.empty()) {
        const std::shared_ptr<MetadataRoot> set = stack.back();
        stack.pop_back();
        if (!set || !written.insert(set.get()).second)
            continue;
        std::vector<uint8_t> value;
        if (factory) {
            value = factory->code(*set);
        } else {
            if (!fallback->canCode(set->setKey()))
                throw Error(std::string("metadata factory: the default factory does not code ") + set->className());
            value = fallback->code(*set);
        }
        out.writeKLV(set->setKey(), value.data(), value.size());
        const auto refs = set->getReferences();
        stack.insert(stack.end(), refs.rbegin(), refs.rend());
    }
    const std::string bytes = buffer->str();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

} // namespace zarkit

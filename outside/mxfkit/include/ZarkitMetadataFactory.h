// Factories that code header metadata sets. The writer codes every set of a
// header metadata model through the factory it was given (the kit's default
// factory when none was): a model factory offers a list of factories, and
// each set is coded by the first of them that can code its class.
#pragma once

#include "ZarkitTypes.h"

#include <memory>
#include <vector>

namespace zarkit {

class ErrorHandler;
class MetadataRoot;

class MXFMetadataFactory {
public:
    virtual ~MXFMetadataFactory() = default;
    virtual void setErrorHandler(std::shared_ptr<ErrorHandler> handler) { m_errors = std::move(handler); }
    // A short name of what the factory codes.
    virtual const char *getType() const = 0;
    // Whether this factory codes sets of this key.
    virtual bool canCode(const KLVKey &setKey) const = 0;
    // The set's value as stored: its local items, tag, length and value each.
    virtual std::vector<uint8_t> code(const MetadataRoot &set) const;

protected:
    std::shared_ptr<ErrorHandler> m_errors;
};

class MXFMetadataModelFactory : public MXFMetadataFactory {
public:
    const char *getType() const override { return "model"; }
    // The factories consulted, in order.
    virtual const std::vector<std::shared_ptr<MXFMetadataFactory>> &getFactories() const;
    // The first listed factory that codes the key; null when none does.
    std::shared_ptr<MXFMetadataFactory> factoryFor(const KLVKey &setKey) const;
    bool canCode(const KLVKey &setKey) const override { return factoryFor(setKey) != nullptr; }
    // Coded by the factory that factoryFor names; throws zarkit::Error when
    // no listed factory codes the set.
    std::vector<uint8_t> code(const MetadataRoot &set) const override;
};

// The structural sets of the kit's object model (prefaces, packages, tracks,
// components, descriptors other than the MPEG ones).
std::shared_ptr<MXFMetadataFactory> createZarkitDefaultMetadataFactory();

// MPEG video descriptors and the AVC sub-descriptor, whose coding properties
// carry dynamic tags.
class MXFMPEGMetadataModelFactory : public MXFMetadataModelFactory {
public:
    const char *getType() const override { return "MPEG"; }
    const std::vector<std::shared_ptr<MXFMetadataFactory>> &getFactories() const override;
};

// A header metadata model coded as stored: the primer pack, then every set
// reachable from the roots (each root followed by what it strongly refers
// to, depth first, in stored order). `factory` null: the default factory.
std::vector<uint8_t> codeHeaderMetadata(const std::vector<std::shared_ptr<MetadataRoot>> &model,
                                        const std::shared_ptr<MXFMetadataModelFactory> &factory);

// A header metadata model from coded bytes (primer pack, sets and fill): the
// Preface first, then the sets nothing refers to. Throws zarkit::Error.
std::vector<std::shared_ptr<MetadataRoot>> parseHeaderMetadata(const std::vector<uint8_t> &bytes);

} // namespace zarkit

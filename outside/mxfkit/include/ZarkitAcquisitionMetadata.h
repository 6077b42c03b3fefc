// Base of the acquisition metadata objects that files carry per frame or per
// clip (camera, lens, user sets, package identifiers). Objects are shared
// through shared pointers; the first shared pointer fills the weak
// self-reference.
#pragma once

#include <memory>

namespace zarkit {

class AcquisitionMetadataObject : public std::enable_shared_from_this<AcquisitionMetadataObject> {
public:
    virtual ~AcquisitionMetadataObject() = default;

protected:
    AcquisitionMetadataObject() = default;
    AcquisitionMetadataObject(const AcquisitionMetadataObject &) = default;
    AcquisitionMetadataObject &operator=(const AcquisitionMetadataObject &) = default;
};

} // namespace zarkit

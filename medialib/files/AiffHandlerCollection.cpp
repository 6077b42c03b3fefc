#include "files/AiffHandlerCollection.h"

#include <new>

#include "core/GuidText.h"
#include "fileio/BuiltInClasses.h"

namespace {

class AiffHandlerCollection : public KuFileIOHandlerCollectionImpl
{
public:
    AiffHandlerCollection()
        : KuFileIOHandlerCollectionImpl(CollectionId(), u"Kuvo AIFF File I/O Handler Collection",
                                        {AiffReaderClass().classId}, {AiffRendererClass().classId})
    {
    }

    HRESULT CreateReadClass(std::shared_ptr<IKuReadFileClass>& out, const GUID& id) override
    {
        if (!OffersReadClass(id))
            return KU_E_INVALIDARG;
        try {
            out = std::make_shared<BuiltInReadFileClass>(AiffReaderClass());
        } catch (const std::bad_alloc&) {
            return KU_E_OUTOFMEMORY;
        }
        return KU_S_OK;
    }

    HRESULT CreateRenderClass(std::shared_ptr<IKuRenderFileClass>& out, const GUID& id) override
    {
        if (!OffersRenderClass(id))
            return KU_E_INVALIDARG;
        try {
            out = std::make_shared<BuiltInRenderFileClass>(AiffRendererClass());
        } catch (const std::bad_alloc&) {
            return KU_E_OUTOFMEMORY;
        }
        return KU_S_OK;
    }

private:
    static GUID CollectionId()
    {
        GUID id{};
        StringToGuidNarrow("F38F3E8E-18CB-4D09-9849-19968F757EBA", id);
        return id;
    }
};

} // namespace

HRESULT CreateHandlerCollection(std::shared_ptr<IKuFileIOHandlerCollection>& out)
{
    try {
        out = std::make_shared<AiffHandlerCollection>();
    } catch (const std::bad_alloc&) {
        out.reset();
        return KU_E_OUTOFMEMORY;
    }
    return KU_S_OK;
}

#include "fileio/KuFileClasses.h"

#include <algorithm>

KuFileIOHandlerCollectionImpl::KuFileIOHandlerCollectionImpl(const GUID& id, _KuString name,
                                                             std::vector<GUID> readClassIds,
                                                             std::vector<GUID> renderClassIds)
    : m_id(id), m_name(std::move(name)), m_readClassIds(std::move(readClassIds)),
      m_renderClassIds(std::move(renderClassIds))
{
}

HRESULT KuFileIOHandlerCollectionImpl::GetCollectionID(GUID* id)
{
    if (!id)
        return KU_E_POINTER;
    *id = m_id;
    return KU_S_OK;
}

HRESULT KuFileIOHandlerCollectionImpl::GetName(_KuString& name)
{
    name = m_name;
    return KU_S_OK;
}

HRESULT KuFileIOHandlerCollectionImpl::GetReadClassIDs(std::vector<GUID>& ids)
{
    ids = m_readClassIds;
    return KU_S_OK;
}

HRESULT KuFileIOHandlerCollectionImpl::GetRenderClassIDs(std::vector<GUID>& ids)
{
    ids = m_renderClassIds;
    return KU_S_OK;
}

bool KuFileIOHandlerCollectionImpl::OffersReadClass(const GUID& id) const
{
    return std::find(m_readClassIds.begin(), m_readClassIds.end(), id) != m_readClassIds.end();
}

bool KuFileIOHandlerCollectionImpl::OffersRenderClass(const GUID& id) const
{
    return std::find(m_renderClassIds.begin(), m_renderClassIds.end(), id) != m_renderClassIds.end();
}

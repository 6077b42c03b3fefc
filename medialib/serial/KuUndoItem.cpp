#include "serial/KuUndoItem.h"

#include "serial/KuSerializeContext.h"
#include "serial/KuUndoManager.h"

uint64_t ReadObjectId(const KuPropertyMap& map)
{
    const auto at = map.find(u"id");
    return at == map.end() ? 0 : at->second.AsUInt64();
}

namespace {

const KuProperty* Find(const KuPropertyMap& map, const char16_t* key)
{
    const auto at = map.find(key);
    return at == map.end() ? nullptr : &at->second;
}

} // namespace

void KuUndoItem::Serialize(KuPropertyMap& map, KuSerializeContext& context)
{
    map[u"id"] = ObjectId();
    map[u"type"] = TypeName();
    map[u"m_name"] = m_name;
    map[u"m_previous_uistate"] = m_previous_uistate;
    SerializeOwn(map, context);
}

void KuUndoItem::Deserialize(const KuPropertyMap& map, KuSerializeContext& context)
{
    KuSerializable::Deserialize(map, context);
    context.RegisterObject(ObjectId(), shared_from_this());
    if (const KuProperty* p = Find(map, u"m_name"))
        m_name = p->AsString();
    if (const KuProperty* p = Find(map, u"m_previous_uistate"))
        m_previous_uistate = p->AsPropertyMap();
    DeserializeOwn(map, context);
}

void KuUndoItem::ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context)
{
    AfterLoad(map, context);
}

// ---- added

void KuUndoItem_ItemAdded::SerializeOwn(KuPropertyMap& map, KuSerializeContext&)
{
    map[u"m_id"] = m_id;
}

void KuUndoItem_ItemAdded::DeserializeOwn(const KuPropertyMap& map, KuSerializeContext&)
{
    if (const KuProperty* p = Find(map, u"m_id"))
        m_id = p->AsUInt64();
}

HRESULT KuUndoItem_ItemAdded::UndoPass1(KuUndoSnapshot& snapshot, KuSerializeContext&)
{
    snapshot.UndoAdd(m_id);
    return KU_S_OK;
}

std::shared_ptr<KuUndoItem> KuUndoItem_ItemAdded::MakeInverse(KuUndoSnapshot& snapshot)
{
    return std::make_shared<KuUndoItem_ItemDeleted>(snapshot.MapById(m_id));
}

// ---- changed

void KuUndoItem_ItemChanged::SerializeOwn(KuPropertyMap& map, KuSerializeContext&)
{
    map[u"m_map"] = m_map;
}

void KuUndoItem_ItemChanged::DeserializeOwn(const KuPropertyMap& map, KuSerializeContext&)
{
    if (const KuProperty* p = Find(map, u"m_map"))
        m_map = p->AsPropertyMap();
}

HRESULT KuUndoItem_ItemChanged::UndoPass1(KuUndoSnapshot& snapshot, KuSerializeContext& context)
{
    snapshot.UndoChangePass1(m_map, context);
    return KU_S_OK;
}

void KuUndoItem_ItemChanged::UndoPass2(KuUndoSnapshot& snapshot, KuSerializeContext& context)
{
    snapshot.UndoChangePass2(m_map, context);
}

void KuUndoItem_ItemChanged::UndoPass3(KuUndoSnapshot& snapshot, KuSerializeContext& context)
{
    snapshot.UndoChangePass3(m_map, context);
}

std::shared_ptr<KuUndoItem> KuUndoItem_ItemChanged::MakeInverse(KuUndoSnapshot& snapshot)
{
    return std::make_shared<KuUndoItem_ItemChanged>(snapshot.MapById(ReadObjectId(m_map)));
}

// ---- deleted

void KuUndoItem_ItemDeleted::SerializeOwn(KuPropertyMap& map, KuSerializeContext&)
{
    map[u"m_map"] = m_map;
}

void KuUndoItem_ItemDeleted::DeserializeOwn(const KuPropertyMap& map, KuSerializeContext&)
{
    if (const KuProperty* p = Find(map, u"m_map"))
        m_map = p->AsPropertyMap();
}

HRESULT KuUndoItem_ItemDeleted::UndoPass1(KuUndoSnapshot& snapshot, KuSerializeContext& context)
{
    return snapshot.UndoDeletePass1(m_map, context);
}

void KuUndoItem_ItemDeleted::UndoPass2(KuUndoSnapshot& snapshot, KuSerializeContext& context)
{
    snapshot.UndoDeletePass2(m_map, context);
}

void KuUndoItem_ItemDeleted::UndoPass3(KuUndoSnapshot& snapshot, KuSerializeContext& context)
{
    snapshot.UndoDeletePass3(m_map, context);
}

std::shared_ptr<KuUndoItem> KuUndoItem_ItemDeleted::MakeInverse(KuUndoSnapshot&)
{
    return std::make_shared<KuUndoItem_ItemAdded>(ReadObjectId(m_map));
}

// ---- lists

void KuUndoItem_List::CollectChildren(KuSerializeContext& context)
{
    if (!context.expandUndoLists) {
        context.AddRange(m_undoItems);
        return;
    }
    for (const auto& item : m_undoItems)
        if (item)
            item->CollectChildren(context);
    context.RemoveRange(m_undoItems);
}

void KuUndoItem_List::SerializeOwn(KuPropertyMap& map, KuSerializeContext& context)
{
    if (m_undoItems.empty())
        return;
    if (context.expandUndoLists) {
        std::vector<KuPropertyMap> maps;
        for (const auto& item : m_undoItems)
            if (item) {
                maps.emplace_back();
                item->Serialize(maps.back(), context);
            }
        map.AddPropertyMapList(u"m_undoItems", std::move(maps));
    } else {
        std::vector<uint64_t> ids;
        for (const auto& item : m_undoItems)
            ids.push_back(item ? item->ObjectId() : 0);
        map.AddUInt64List(u"m_undoItems", std::move(ids));
    }
}

void KuUndoItem_List::DeserializeOwn(const KuPropertyMap& map, KuSerializeContext& context)
{
    m_undoItems.clear();
    const KuProperty* p = Find(map, u"m_undoItems");
    if (!context.expandUndoLists || !p)
        return;
    for (const KuPropertyMap& itemMap : p->AsPropertyMapList())
        if (auto item = std::dynamic_pointer_cast<KuUndoItem>(context.CreateObject(itemMap)))
            m_undoItems.push_back(item);
}

void KuUndoItem_List::ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context)
{
    if (const KuProperty* p = Find(map, u"m_undoItems")) {
        if (context.expandUndoLists) {
            const std::vector<KuPropertyMap>& maps = p->AsPropertyMapList();
            for (std::size_t i = 0; i < m_undoItems.size() && i < maps.size(); ++i)
                m_undoItems[i]->ResolveReferences(maps[i], context);
        } else {
            m_undoItems.clear();
            for (uint64_t id : p->AsUInt64List()) {
                if (auto item = std::dynamic_pointer_cast<KuUndoItem>(context.FindObject(id)))
                    m_undoItems.push_back(item);
                else
                    context.NoteUnresolved();
            }
        }
    }
    AfterLoad(map, context);
}

HRESULT KuUndoItem_List::UndoPass1(KuUndoSnapshot& snapshot, KuSerializeContext& context)
{
    HRESULT result = KU_S_OK;
    for (const auto& item : m_undoItems) {
        result = item ? item->UndoPass1(snapshot, context) : KU_E_NOTIMPL;
        if (result < 0)
            return result;
    }
    return result;
}

void KuUndoItem_List::UndoPass2(KuUndoSnapshot& snapshot, KuSerializeContext& context)
{
    for (const auto& item : m_undoItems)
        if (item)
            item->UndoPass2(snapshot, context);
}

void KuUndoItem_List::UndoPass3(KuUndoSnapshot& snapshot, KuSerializeContext& context)
{
    for (const auto& item : m_undoItems)
        if (item)
            item->UndoPass3(snapshot, context);
}

std::shared_ptr<KuUndoItem> KuUndoItem_List::MakeInverse(KuUndoSnapshot& snapshot)
{
    auto inverse = std::make_shared<KuUndoItem_List>();
    for (const auto& item : m_undoItems)
        inverse->AddItem(item ? item->MakeInverse(snapshot) : nullptr);
    return inverse;
}

namespace {

template <typename T>
std::shared_ptr<KuSerializable> Make(const KuPropertyMap& map, KuSerializeContext& context)
{
    auto item = std::make_shared<T>();
    item->Deserialize(map, context);
    return std::static_pointer_cast<KuSerializable>(std::static_pointer_cast<KuUndoItem>(item));
}

} // namespace

std::shared_ptr<KuSerializable> CreateUndoItemByTypeName(const KuPropertyMap& map, KuSerializeContext& context)
{
    const KuProperty* type = Find(map, u"type");
    if (!type)
        return nullptr;
    const _KuString& name = type->AsString();
    if (name == u"KuUndoItem")
        return Make<KuUndoItem>(map, context);
    if (name == u"KuUndoItem_ItemDeleted")
        return Make<KuUndoItem_ItemDeleted>(map, context);
    if (name == u"KuUndoItem_ItemAdded")
        return Make<KuUndoItem_ItemAdded>(map, context);
    if (name == u"KuUndoItem_ItemChanged")
        return Make<KuUndoItem_ItemChanged>(map, context);
    if (name == u"KuUndoItem_List")
        return Make<KuUndoItem_List>(map, context);
    return nullptr;
}

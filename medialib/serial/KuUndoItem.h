// Undo items: what one change step did to a graph of objects. A step is a
// list of items, each naming one object by id: added (the id alone),
// changed or deleted (the object's whole map from before the step). Items
// save and load themselves, restore their objects in three passes through
// the undo manager's snapshot, and make the item that would take the undo
// back.
#pragma once

#include <memory>
#include <vector>

#include "params/KuSerializable.h"
#include "params/ParamTypes.h"
#include "serial/KuPropertyMap.h"

class KuUndoSnapshot;

// The "id" of a saved map: only an unsigned 64-bit value counts.
uint64_t ReadObjectId(const KuPropertyMap& map);

class KuUndoItem : public KuSerializable, public std::enable_shared_from_this<KuUndoItem>
{
public:
    _KuString TypeName() const override { return u"KuUndoItem"; }
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override;
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override;
    void ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context) override;

    // Deleted objects come back and changed ones take their earlier maps;
    // then references are resolved; then the after-load steps run.
    virtual HRESULT UndoPass1(KuUndoSnapshot&, KuSerializeContext&) { return KU_E_NOTIMPL; }
    virtual void UndoPass2(KuUndoSnapshot&, KuSerializeContext&) {}
    virtual void UndoPass3(KuUndoSnapshot&, KuSerializeContext&) {}
    // The item that would redo this one, against the present state.
    virtual std::shared_ptr<KuUndoItem> MakeInverse(KuUndoSnapshot&) { return nullptr; }

    const _KuString& Name() const { return m_name; }
    void SetName(const _KuString& name) { m_name = name; }
    KuPropertyMap& PreviousUIState() { return m_previous_uistate; }

    _KuString m_name;
    KuPropertyMap m_previous_uistate;

protected:
    // The class's own key.
    virtual void SerializeOwn(KuPropertyMap&, KuSerializeContext&) {}
    virtual void DeserializeOwn(const KuPropertyMap&, KuSerializeContext&) {}
};

class KuUndoItem_ItemAdded : public KuUndoItem
{
public:
    explicit KuUndoItem_ItemAdded(uint64_t id = 0) : m_id(id) {}
    _KuString TypeName() const override { return u"KuUndoItem_ItemAdded"; }
    HRESULT UndoPass1(KuUndoSnapshot& snapshot, KuSerializeContext& context) override;
    std::shared_ptr<KuUndoItem> MakeInverse(KuUndoSnapshot& snapshot) override;
    uint64_t m_id;

protected:
    void SerializeOwn(KuPropertyMap& map, KuSerializeContext&) override;
    void DeserializeOwn(const KuPropertyMap& map, KuSerializeContext&) override;
};

class KuUndoItem_ItemChanged : public KuUndoItem
{
public:
    explicit KuUndoItem_ItemChanged(KuPropertyMap map = KuPropertyMap()) : m_map(std::move(map)) {}
    _KuString TypeName() const override { return u"KuUndoItem_ItemChanged"; }
    HRESULT UndoPass1(KuUndoSnapshot& snapshot, KuSerializeContext& context) override;
    void UndoPass2(KuUndoSnapshot& snapshot, KuSerializeContext& context) override;
    void UndoPass3(KuUndoSnapshot& snapshot, KuSerializeContext& context) override;
    std::shared_ptr<KuUndoItem> MakeInverse(KuUndoSnapshot& snapshot) override;
    KuPropertyMap m_map;

protected:
    void SerializeOwn(KuPropertyMap& map, KuSerializeContext&) override;
    void DeserializeOwn(const KuPropertyMap& map, KuSerializeContext&) override;
};

class KuUndoItem_ItemDeleted : public KuUndoItem
{
public:
    explicit KuUndoItem_ItemDeleted(KuPropertyMap map = KuPropertyMap()) : m_map(std::move(map)) {}
    _KuString TypeName() const override { return u"KuUndoItem_ItemDeleted"; }
    HRESULT UndoPass1(KuUndoSnapshot& snapshot, KuSerializeContext& context) override;
    void UndoPass2(KuUndoSnapshot& snapshot, KuSerializeContext& context) override;
    void UndoPass3(KuUndoSnapshot& snapshot, KuSerializeContext& context) override;
    std::shared_ptr<KuUndoItem> MakeInverse(KuUndoSnapshot& snapshot) override;
    KuPropertyMap m_map;

protected:
    void SerializeOwn(KuPropertyMap& map, KuSerializeContext&) override;
    void DeserializeOwn(const KuPropertyMap& map, KuSerializeContext&) override;
};

class KuUndoItem_List : public KuUndoItem
{
public:
    _KuString TypeName() const override { return u"KuUndoItem_List"; }
    // Expanded (the context's expandUndoLists): the items' children are
    // collected and the items saved inside the list's map; else the items
    // are objects of their own, referred to by id.
    void CollectChildren(KuSerializeContext& context) override;
    void ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context) override;
    // Stops at the first item that fails, with its result.
    HRESULT UndoPass1(KuUndoSnapshot& snapshot, KuSerializeContext& context) override;
    void UndoPass2(KuUndoSnapshot& snapshot, KuSerializeContext& context) override;
    void UndoPass3(KuUndoSnapshot& snapshot, KuSerializeContext& context) override;
    std::shared_ptr<KuUndoItem> MakeInverse(KuUndoSnapshot& snapshot) override;

    void AddItem(std::shared_ptr<KuUndoItem> item) { m_undoItems.push_back(std::move(item)); }
    void AddAdded(uint64_t id) { AddItem(std::make_shared<KuUndoItem_ItemAdded>(id)); }
    void AddChanged(const KuPropertyMap& map) { AddItem(std::make_shared<KuUndoItem_ItemChanged>(map)); }
    void AddDeleted(const KuPropertyMap& map) { AddItem(std::make_shared<KuUndoItem_ItemDeleted>(map)); }
    std::size_t ItemCount() const { return m_undoItems.size(); }

    std::vector<std::shared_ptr<KuUndoItem>> m_undoItems;

protected:
    void SerializeOwn(KuPropertyMap& map, KuSerializeContext& context) override;
    void DeserializeOwn(const KuPropertyMap& map, KuSerializeContext& context) override;
};

// The five item classes by their stored type names, deserialised.
std::shared_ptr<KuSerializable> CreateUndoItemByTypeName(const KuPropertyMap& map, KuSerializeContext& context);

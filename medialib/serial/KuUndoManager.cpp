#include "serial/KuUndoManager.h"

#include <atomic>
#include <iostream>

namespace {

std::atomic<int> g_traceLevel{3};
std::atomic<std::ostream*> g_traceStream{&std::cout};
constexpr int kUndoTraceLevel = 5;

} // namespace

void UndoTrace(const char* text, uint64_t id, const char* after)
{
    if (kUndoTraceLevel > g_traceLevel.load())
        return;
    std::ostream& out = *g_traceStream.load();
    out << text << id << after << std::endl;
}

void KuUndoManager::SetTraceLevel(int level)
{
    g_traceLevel = level;
}

void KuUndoManager::SetTraceStream(std::ostream* stream)
{
    g_traceStream = stream ? stream : &std::cout;
}

// ---- snapshots

void KuUndoSnapshot::Take(const std::shared_ptr<KuSerializable>& root, const std::shared_ptr<KuUndoManager>& manager)
{
    KuSerializeContext context;
    context.expandUndoLists = false;
    context.SetOwner(manager);
    context.Add(root);
    m_maps.clear();
    context.SerializeAll(m_maps);
    m_objects.clear();
    for (const auto& object : context.Objects())
        m_objects.push_back(object);
    m_mapById.clear();
    for (const KuPropertyMap& map : m_maps)
        m_mapById[ReadObjectId(map)] = map;
    m_objectById.clear();
    for (const auto& object : context.Objects())
        m_objectById[object->ObjectId()] = object;
}

std::shared_ptr<KuUndoItem_List> KuUndoSnapshot::Diff(const KuUndoSnapshot& after) const
{
    auto step = std::make_shared<KuUndoItem_List>();
    for (const KuPropertyMap& map : m_maps) {
        const uint64_t id = ReadObjectId(map);
        if (!after.m_mapById.count(id)) {
            UndoTrace("Object deleted ", id);
            step->AddDeleted(map);
        }
    }
    for (const KuPropertyMap& map : after.m_maps) {
        const uint64_t id = ReadObjectId(map);
        const auto before = m_mapById.find(id);
        if (before == m_mapById.end()) {
            UndoTrace("Object added   ", id);
            step->AddAdded(id);
        } else if (!before->second.Equals(map)) {
            UndoTrace("Object changed ", id);
            step->AddChanged(before->second);
        }
    }
    return step->ItemCount() ? step : nullptr;
}

void KuUndoSnapshot::HoldObjects()
{
    for (const auto& object : m_objects)
        m_keepAlive.push_back(object.lock());
}

std::vector<std::shared_ptr<KuSerializable>> KuUndoSnapshot::LiveObjects() const
{
    std::vector<std::shared_ptr<KuSerializable>> live;
    for (const auto& object : m_objects)
        if (auto o = object.lock())
            live.push_back(o);
    return live;
}

std::shared_ptr<KuSerializable> KuUndoSnapshot::Live(uint64_t id, const char* missing) const
{
    const auto at = m_objectById.find(id);
    auto object = at == m_objectById.end() ? nullptr : at->second.lock();
    if (!object)
        UndoTrace(missing, id, ") -- it doesn't exist");
    return object;
}

HRESULT KuUndoSnapshot::UndoAdd(uint64_t id)
{
    UndoTrace("Undoing add of ", id);
    m_mapById.erase(id);
    m_objectById.erase(id);
    return KU_S_OK;
}

HRESULT KuUndoSnapshot::UndoDeletePass1(const KuPropertyMap& map, KuSerializeContext& context)
{
    const uint64_t id = ReadObjectId(map);
    UndoTrace("Undoing delete pass 1 of ", id);
    m_maps.push_back(map);
    m_mapById[id] = map;
    auto object = context.CreateObject(map);
    if (!object)
        return KU_E_UNEXPECTED;
    m_objects.push_back(object);
    m_objectById[id] = object;
    m_keepAlive.push_back(object); // until the step ends
    return KU_S_OK;
}

void KuUndoSnapshot::UndoDeletePass2(const KuPropertyMap& map, KuSerializeContext& context)
{
    const uint64_t id = ReadObjectId(map);
    UndoTrace("Undoing delete pass 2 of ", id);
    if (auto object = Live(id, "Can't undo delete of object("))
        object->ResolveReferences(map, context);
}

void KuUndoSnapshot::UndoDeletePass3(const KuPropertyMap& map, KuSerializeContext& context)
{
    const uint64_t id = ReadObjectId(map);
    UndoTrace("Undoing delete pass 3 of ", id);
    if (auto object = Live(id, "Can't undo delete of object("))
        object->AfterLoad(map, context);
}

void KuUndoSnapshot::UndoChangePass1(const KuPropertyMap& map, KuSerializeContext& context)
{
    const uint64_t id = ReadObjectId(map);
    if (auto object = Live(id, "Can't undo change on object(")) {
        UndoTrace("Undoing change pass 1 on ", id);
        object->Deserialize(map, context);
    }
}

void KuUndoSnapshot::UndoChangePass2(const KuPropertyMap& map, KuSerializeContext& context)
{
    const uint64_t id = ReadObjectId(map);
    if (auto object = Live(id, "Can't undo change on object(")) {
        UndoTrace("Undoing change pass 2 on ", id);
        object->ResolveReferences(map, context);
    }
}

void KuUndoSnapshot::UndoChangePass3(const KuPropertyMap& map, KuSerializeContext& context)
{
    const uint64_t id = ReadObjectId(map);
    if (auto object = Live(id, "Can't undo change on object(")) {
        UndoTrace("Undoing change pass 3 on ", id);
        object->AfterLoad(map, context);
    }
}

// ---- the manager

std::shared_ptr<KuUndoManager> KuUndoManager::Create(const std::shared_ptr<KuSerializable>& root,
                                                     std::vector<ObjectFactory> factories)
{
    std::shared_ptr<KuUndoManager> manager(new KuUndoManager());
    manager->m_root = root;
    manager->m_factories = std::move(factories);
    // A first snapshot gives every object of the document its owner.
    manager->m_current.Take(root, manager);
    return manager;
}

IKuSerializableUIState* KuUndoManager::UIState() const
{
    return dynamic_cast<IKuSerializableUIState*>(m_root.lock().get());
}

void KuUndoManager::BeginChange(const _KuString& name)
{
    if (m_depth == 0) {
        m_changeName = name;
        m_before.Take(m_root.lock(), shared_from_this());
        if (auto* ui = UIState())
            ui->SaveUIState(m_uiState);
    }
    ++m_depth;
}

HRESULT KuUndoManager::EndChange(bool clearRedo)
{
    if (m_depth <= 0)
        return KU_E_FAIL;
    if (--m_depth == 0)
        Commit(clearRedo);
    return KU_S_OK;
}

void KuUndoManager::Commit(bool clearRedo)
{
    m_current.Take(m_root.lock(), shared_from_this());
    auto step = m_before.Diff(m_current);
    if (!step)
        return; // nothing changed: nothing recorded
    step->m_name = m_changeName;
    step->m_previous_uistate = m_uiState;
    m_undo.push_back(step);
    if (clearRedo)
        m_redo.clear();
}

bool KuUndoManager::ForceEndChange()
{
    if (m_depth == 0)
        return false;
    Commit(true);
    m_depth = 0;
    return true;
}

HRESULT KuUndoManager::CancelChange()
{
    if (m_depth <= 0)
        return KU_E_FAIL;
    if (--m_depth == 0)
        Commit(false);
    const HRESULT result = Undo();
    if (result >= 0 && !m_redo.empty())
        m_redo.pop_back();
    return result;
}

HRESULT KuUndoManager::Undo()
{
    const HRESULT result = ApplyStep(m_undo, m_redo);
    if (result < 0)
        ClearHistory();
    return result;
}

void KuUndoManager::ClearHistory()
{
    m_undo.clear();
    m_redo.clear();
}

HRESULT KuUndoManager::ApplyStep(std::vector<std::shared_ptr<KuUndoItem>>& from,
                                 std::vector<std::shared_ptr<KuUndoItem>>& to)
{
    if (from.empty())
        return KU_S_OK;
    const std::shared_ptr<KuUndoItem> item = from.back();
    from.pop_back();
    m_current.Take(m_root.lock(), shared_from_this());
    auto inverse = item->MakeInverse(m_current);
    if (inverse) {
        inverse->m_name = item->m_name;
        if (auto* ui = UIState()) {
            KuPropertyMap state;
            ui->SaveUIState(state);
            inverse->m_previous_uistate = state;
        }
    }
    to.push_back(inverse);
    m_current.HoldObjects();
    KuSerializeContext context;
    context.expandUndoLists = false;
    context.SetFactories(m_factories);
    const HRESULT result = item->UndoPass1(m_current, context);
    if (result >= 0) {
        context.RegisterObjects(m_current.LiveObjects());
        item->UndoPass2(m_current, context);
        item->UndoPass3(m_current, context);
        if (auto* ui = UIState())
            ui->RestoreUIState(item->m_previous_uistate);
    }
    m_current.ReleaseObjects();
    return result;
}

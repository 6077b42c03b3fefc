// Undo of change steps on a document (the objects reachable from a root).
// The outermost BeginChange snapshots every object as a map; the matching
// EndChange snapshots again and records the differences as one step. Undo
// restores the earlier maps in three passes and records the inverse on the
// redo stack. A step that changed nothing records nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "serial/KuSerializeContext.h"
#include "serial/KuUndoItem.h"

class KuUndoManager;

// What the root of a document may offer to keep its view with each step.
class IKuSerializableUIState
{
public:
    virtual ~IKuSerializableUIState() = default;
    virtual void SaveUIState(KuPropertyMap& map) = 0;
    virtual void RestoreUIState(const KuPropertyMap& map) = 0;
};

// The document at one moment: one map per object in collection order, and
// the objects themselves by weak reference (held only during an undo).
class KuUndoSnapshot
{
public:
    void Take(const std::shared_ptr<KuSerializable>& root, const std::shared_ptr<KuUndoManager>& manager);
    // The step from this state to after; null when nothing differs.
    std::shared_ptr<KuUndoItem_List> Diff(const KuUndoSnapshot& after) const;
    void HoldObjects();
    void ReleaseObjects() { m_keepAlive.clear(); }

    std::size_t Count() const { return m_maps.size(); }
    uint64_t IdAt(std::size_t index) const { return ReadObjectId(m_maps[index]); }
    const KuPropertyMap& MapAt(std::size_t index) const { return m_maps[index]; }
    // An empty map is entered for an id that is not there.
    KuPropertyMap& MapById(uint64_t id) { return m_mapById[id]; }
    bool Contains(uint64_t id) const { return m_mapById.count(id) != 0; }
    // The live objects, for registration during an undo.
    std::vector<std::shared_ptr<KuSerializable>> LiveObjects() const;

    HRESULT UndoAdd(uint64_t id);
    HRESULT UndoDeletePass1(const KuPropertyMap& map, KuSerializeContext& context);
    void UndoDeletePass2(const KuPropertyMap& map, KuSerializeContext& context);
    void UndoDeletePass3(const KuPropertyMap& map, KuSerializeContext& context);
    void UndoChangePass1(const KuPropertyMap& map, KuSerializeContext& context);
    void UndoChangePass2(const KuPropertyMap& map, KuSerializeContext& context);
    void UndoChangePass3(const KuPropertyMap& map, KuSerializeContext& context);

private:
    std::shared_ptr<KuSerializable> Live(uint64_t id, const char* missing) const;

    std::vector<KuPropertyMap> m_maps;
    std::map<uint64_t, KuPropertyMap> m_mapById;
    std::vector<std::weak_ptr<KuSerializable>> m_objects;
    std::map<uint64_t, std::weak_ptr<KuSerializable>> m_objectById;
    std::vector<std::shared_ptr<KuSerializable>> m_keepAlive;
};

class KuUndoManager : public KuSerializeOwner, public std::enable_shared_from_this<KuUndoManager>
{
public:
    // The manager of the document under root; deleted objects come back
    // through the factories. Its objects get the manager as their owner.
    static std::shared_ptr<KuUndoManager> Create(const std::shared_ptr<KuSerializable>& root,
                                                 std::vector<ObjectFactory> factories);

    void BeginChange(const _KuString& name) override;
    HRESULT EndChange() override { return EndChange(true); }
    HRESULT EndChange(bool clearRedo);
    bool ForceEndChange();
    HRESULT CancelChange();
    HRESULT Undo();
    void ClearHistory();

    std::size_t UndoCount() const { return m_undo.size(); }
    std::size_t RedoCount() const { return m_redo.size(); }
    // 0 is the oldest entry; the index must lie within the stack.
    _KuString UndoItemName(int32_t index) const { return m_undo[std::size_t(index)]->Name(); }
    _KuString RedoItemName(int32_t index) const { return m_redo[std::size_t(index)]->Name(); }
    const std::vector<std::shared_ptr<KuUndoItem>>& UndoStack() const { return m_undo; }
    const std::vector<std::shared_ptr<KuUndoItem>>& RedoStack() const { return m_redo; }

    // Trace lines of the engine (level 5) reach the stream only when the
    // level is raised to 5; the default level is 3.
    static void SetTraceLevel(int level);
    static void SetTraceStream(std::ostream* stream);

private:
    KuUndoManager() = default;
    void Commit(bool clearRedo);
    HRESULT ApplyStep(std::vector<std::shared_ptr<KuUndoItem>>& from, std::vector<std::shared_ptr<KuUndoItem>>& to);
    IKuSerializableUIState* UIState() const;

    std::vector<std::shared_ptr<KuUndoItem>> m_undo;
    std::vector<std::shared_ptr<KuUndoItem>> m_redo;
    KuUndoSnapshot m_before;
    KuUndoSnapshot m_current;
    std::weak_ptr<KuSerializable> m_root;
    KuPropertyMap m_uiState;
    std::vector<ObjectFactory> m_factories;
    int32_t m_depth = 0;
    _KuString m_changeName;
};

// One trace line of the undo engine: text, id, closing text.
void UndoTrace(const char* text, uint64_t id, const char* after = "");

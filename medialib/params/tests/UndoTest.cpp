#include "serial/KuUndoManager.h"

#include <sstream>

#include <gtest/gtest.h>

#include "params/ParameterKinds.h"
#include "params/ParameterList.h"
#include "params/SerializableFactory.h"

namespace {

struct Document
{
    Document()
    {
        list = std::make_shared<ParameterList>();
        ParameterHandle h;
        list->AddParameter(kParameterTypeDouble, u"a", &h);
        list->AddParameter(kParameterTypeInt, u"b", &h);
        list->AddParameter(kParameterTypeString, u"c", &h);
        static_cast<ParameterDouble*>(list->FindParameter(u"a"))->SetValueAt(0, 1.5);
        manager = KuUndoManager::Create(list, {CreateSerializableByTypeName});
    }
    std::string Text() const
    {
        std::ostringstream out;
        SaveParameterListToStream(list, out);
        return out.str();
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < list->GetParameterCount(); ++i) {
            const _KuString& name = list->GetParameter(int32_t(i))->m_id;
            names.emplace_back(name.begin(), name.end());
        }
        return names;
    }
    ParameterInt* B() const { return static_cast<ParameterInt*>(list->FindParameter(u"b")); }

    std::shared_ptr<ParameterList> list;
    std::shared_ptr<KuUndoManager> manager;
};

std::vector<std::u16string> Kinds(const KuUndoItem& step)
{
    std::vector<std::u16string> kinds;
    for (const auto& item : static_cast<const KuUndoItem_List&>(step).m_undoItems)
        kinds.push_back(item->TypeName());
    return kinds;
}

} // namespace

TEST(Undo, ChangeStepRecordsTheEarlierMapAndUndoesInPlace)
{
    Document d;
    ParameterInt* b = d.B();
    const uint64_t id = b->ObjectId();
    b->BeginChange(u"set b");
    b->m_value = 7;
    ASSERT_EQ(b->EndChange(), KU_S_OK);
    ASSERT_EQ(d.manager->UndoCount(), 1u);
    EXPECT_EQ(d.manager->UndoItemName(0), u"set b");
    const auto& step = static_cast<const KuUndoItem_List&>(*d.manager->UndoStack()[0]);
    ASSERT_EQ(Kinds(step), (std::vector<std::u16string>{u"KuUndoItem_ItemChanged"}));
    EXPECT_EQ(static_cast<KuUndoItem_ItemChanged&>(*step.m_undoItems[0]).m_map.at(u"m_value").AsInt(), 0);

    ASSERT_EQ(d.manager->Undo(), KU_S_OK);
    EXPECT_EQ(d.B(), b); // the same object, its earlier value
    EXPECT_EQ(b->m_value, 0);
    EXPECT_EQ(b->ObjectId(), id);
    ASSERT_EQ(d.manager->RedoCount(), 1u);
    EXPECT_EQ(d.manager->RedoItemName(0), u"set b");
    const auto& redo = static_cast<const KuUndoItem_List&>(*d.manager->RedoStack()[0]);
    EXPECT_EQ(static_cast<KuUndoItem_ItemChanged&>(*redo.m_undoItems[0]).m_map.at(u"m_value").AsInt(), 7);
    EXPECT_EQ(d.manager->Undo(), KU_S_OK); // empty stack: nothing
}

TEST(Undo, NestingEmptyStepsAndUnopenedEnds)
{
    Document d;
    EXPECT_EQ(d.manager->EndChange(), KU_E_FAIL);
    EXPECT_EQ(d.manager->CancelChange(), KU_E_FAIL);
    d.list->BeginChange(u"A");
    d.B()->BeginChange(u"B");
    d.B()->m_value = 3;
    EXPECT_EQ(d.B()->EndChange(), KU_S_OK);
    EXPECT_EQ(d.manager->UndoCount(), 0u);
    EXPECT_EQ(d.list->EndChange(), KU_S_OK);
    ASSERT_EQ(d.manager->UndoCount(), 1u);
    EXPECT_EQ(d.manager->UndoItemName(0), u"A");
    ASSERT_EQ(d.manager->Undo(), KU_S_OK);
    ASSERT_EQ(d.manager->RedoCount(), 1u);

    // A step that changes nothing records nothing and keeps the redo stack.
    d.list->BeginChange(u"nothing");
    d.B()->m_value = 9;
    d.B()->m_value = 0;
    EXPECT_EQ(d.list->EndChange(), KU_S_OK);
    EXPECT_EQ(d.manager->UndoCount(), 0u);
    EXPECT_EQ(d.manager->RedoCount(), 1u);

    // Cancelling takes the open step back and leaves the stacks as before.
    const std::string before = d.Text();
    d.list->BeginChange(u"cancelled");
    d.B()->m_value = 11;
    EXPECT_EQ(d.manager->CancelChange(), KU_S_OK);
    EXPECT_EQ(d.Text(), before);
    EXPECT_EQ(d.manager->UndoCount(), 0u);
    EXPECT_EQ(d.manager->RedoCount(), 1u);
}

TEST(Undo, AddChangeDeleteAndMixedStepsComeBackWhole)
{
    Document d;
    const std::string original = d.Text();

    // Delete: the list changes and the parameter (and its keyframes) go.
    const uint64_t aId = d.list->FindParameter(u"a")->ObjectId();
    d.list->BeginChange(u"delete a");
    d.list->RemoveParameter(d.list->FindParameter(u"a"));
    d.list->EndChange();
    const auto& deleted = *d.manager->UndoStack().back();
    EXPECT_EQ(Kinds(deleted).front(), u"KuUndoItem_ItemDeleted");
    ASSERT_EQ(d.manager->Undo(), KU_S_OK);
    EXPECT_EQ(d.Text(), original);
    ASSERT_TRUE(d.list->FindParameter(u"a"));
    EXPECT_EQ(d.list->FindParameter(u"a")->ObjectId(), aId);
    EXPECT_EQ(static_cast<ParameterDouble*>(d.list->FindParameter(u"a"))->GetKeyframeCount(), 1);

    // Add: the list changes, the new parameter is added (list first).
    d.list->BeginChange(u"add d");
    ParameterHandle h;
    d.list->AddParameter(kParameterTypeBoolean, u"d", &h);
    d.list->EndChange();
    EXPECT_EQ(Kinds(*d.manager->UndoStack().back()),
              (std::vector<std::u16string>{u"KuUndoItem_ItemChanged", u"KuUndoItem_ItemAdded"}));
    ASSERT_EQ(d.manager->Undo(), KU_S_OK);
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(d.Text(), original);
    EXPECT_EQ(Kinds(*d.manager->RedoStack().back()),
              (std::vector<std::u16string>{u"KuUndoItem_ItemChanged", u"KuUndoItem_ItemDeleted"}));

    // Mixed: change b, delete c, add e, in one step.
    d.list->BeginChange(u"mixed");
    d.B()->m_value = 5;
    d.B()->m_label = u"five";
    d.list->RemoveParameter(d.list->FindParameter(u"c"));
    d.list->AddParameter(kParameterTypeInt64, u"e", &h);
    d.list->EndChange();
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"a", "b", "e"}));
    ASSERT_EQ(d.manager->Undo(), KU_S_OK);
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(d.Text(), original);
    EXPECT_EQ(d.list->FindParameter(u"c")->List(), d.list.get());
}

TEST(Undo, TraceLinesAndUnknownTypes)
{
    Document d;
    std::ostringstream trace;
    KuUndoManager::SetTraceStream(&trace);
    KuUndoManager::SetTraceLevel(5);
    d.B()->BeginChange(u"x");
    d.B()->m_value = 1;
    d.B()->EndChange();
    d.manager->Undo();
    KuUndoManager::SetTraceLevel(3);
    KuUndoManager::SetTraceStream(nullptr);
    const std::string id = std::to_string(d.B()->ObjectId());
    EXPECT_EQ(trace.str(), "Object changed " + id + "\nUndoing change pass 1 on " + id +
                               "\nUndoing change pass 2 on " + id + "\nUndoing change pass 3 on " + id + "\n");

    // A deleted object that no factory can make: the undo fails and both
    // stacks are emptied.
    auto bare = KuUndoManager::Create(d.list, {});
    d.list->BeginChange(u"delete c");
    d.list->RemoveParameter(d.list->FindParameter(u"c"));
    d.list->EndChange();
    // The list's own manager is the new one (the last snapshot set it).
    ASSERT_EQ(bare->UndoCount(), 1u);
    EXPECT_EQ(bare->Undo(), KU_E_UNEXPECTED);
    EXPECT_EQ(bare->UndoCount(), 0u);
    EXPECT_EQ(bare->RedoCount(), 0u);
}

TEST(UndoItems, SaveLoadAndInverses)
{
    auto list = std::make_shared<KuUndoItem_List>();
    list->m_name = u"step";
    KuPropertyMap changed;
    changed.SetUInt64(u"id", 5);
    changed.SetInt(u"v", 1);
    list->AddChanged(changed);
    list->AddAdded(6);
    KuSerializeContext expanded;
    KuPropertyMap map;
    list->Serialize(map, expanded);
    const auto& nested = map.at(u"m_undoItems").AsPropertyMapList();
    ASSERT_EQ(nested.size(), 2u);
    EXPECT_EQ(nested[0].at(u"type").AsString(), u"KuUndoItem_ItemChanged");
    EXPECT_EQ(nested[1].at(u"id").AsUInt64(), list->m_undoItems[1]->ObjectId());

    KuSerializeContext load;
    load.SetFactories({CreateUndoItemByTypeName});
    std::vector<std::shared_ptr<KuSerializable>> out;
    ASSERT_EQ(load.LoadFromMaps({map}, out), KU_S_OK);
    auto loaded = std::dynamic_pointer_cast<KuUndoItem_List>(out[0]);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->m_name, u"step");
    ASSERT_EQ(loaded->ItemCount(), 2u);
    EXPECT_EQ(std::dynamic_pointer_cast<KuUndoItem_ItemChanged>(loaded->m_undoItems[0])->m_map, changed);
    EXPECT_EQ(std::dynamic_pointer_cast<KuUndoItem_ItemAdded>(loaded->m_undoItems[1])->m_id, 6u);

    // Collapsed: ids only; read with an expanding context that is wrong
    // for it, the list ends empty.
    KuSerializeContext flat;
    flat.expandUndoLists = false;
    KuPropertyMap ids;
    list->Serialize(ids, flat);
    EXPECT_EQ(ids.at(u"m_undoItems").AsUInt64List().size(), 2u);
    KuSerializeContext wrong;
    wrong.expandUndoLists = false;
    wrong.SetFactories({CreateUndoItemByTypeName});
    out.clear();
    wrong.LoadFromMaps({map}, out);
    EXPECT_EQ(std::dynamic_pointer_cast<KuUndoItem_List>(out[0])->ItemCount(), 0u);

    KuUndoSnapshot empty;
    auto inverse = std::dynamic_pointer_cast<KuUndoItem_List>(list->MakeInverse(empty));
    ASSERT_EQ(inverse->ItemCount(), 2u);
    EXPECT_EQ(inverse->m_undoItems[1]->TypeName(), u"KuUndoItem_ItemDeleted");
    EXPECT_TRUE(std::dynamic_pointer_cast<KuUndoItem_ItemDeleted>(inverse->m_undoItems[1])->m_map.empty());

    KuPropertyMap intId;
    intId.SetInt(u"id", 5);
    EXPECT_EQ(ReadObjectId(intId), 0u);
    KuPropertyMap wrongCase;
    wrongCase.SetString(u"type", u"kuundoitem_list");
    EXPECT_EQ(CreateUndoItemByTypeName(wrongCase, load), nullptr);
}

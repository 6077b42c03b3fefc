#include "serial/KuSerializer.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/Utf8Text.h"
#include "serial/PropertyMapDocument.h"

namespace {

// A small graph node: owned children, and a peer it refers to by id.
class Node : public KuSerializable, public std::enable_shared_from_this<Node>
{
public:
    explicit Node(std::string n = std::string()) : name(std::move(n)) {}
    _KuString TypeName() const override { return u"Node"; }
    void CollectChildren(KuSerializeContext& context) override
    {
        context.AddRange(children);
        if (collectsPeer)
            context.Add(peer);
    }
    void Serialize(KuPropertyMap& map, KuSerializeContext& context) override
    {
        KuSerializable::Serialize(map, context);
        map.SetString(u"name", FromUtf8(name));
        std::vector<uint64_t> ids;
        for (const auto& child : children)
            ids.push_back(child->ObjectId());
        if (!ids.empty())
            map.AddUInt64List(u"children", ids);
        if (peer)
            map.SetUInt64(u"peer", peer->ObjectId());
    }
    void Deserialize(const KuPropertyMap& map, KuSerializeContext& context) override
    {
        KuSerializable::Deserialize(map, context);
        context.RegisterObject(ObjectId(), shared_from_this());
        name = ToUtf8(map.count(u"name") ? map.at(u"name").AsString() : _KuString());
    }
    void ResolveReferences(const KuPropertyMap& map, KuSerializeContext& context) override
    {
        if (log)
            log->push_back("resolve " + name);
        const auto at = map.find(u"children");
        if (at != map.end()) {
            for (uint64_t id : at->second.AsUInt64List()) {
                if (auto child = std::dynamic_pointer_cast<Node>(context.FindObject(id)))
                    children.push_back(child);
                else
                    context.NoteUnresolved();
            }
        }
        peer = context.FindObjectAt<Node>(map, u"peer");
    }
    void AfterLoad(const KuPropertyMap&, KuSerializeContext&) override
    {
        if (log)
            log->push_back("after " + name);
    }

    std::string name;
    std::vector<std::shared_ptr<Node>> children;
    std::shared_ptr<Node> peer;
    bool collectsPeer = false;
    std::vector<std::string>* log = nullptr;
};

std::vector<std::string>* g_log = nullptr;

std::shared_ptr<KuSerializable> MakeNode(const KuPropertyMap& map, KuSerializeContext& context)
{
    const auto type = map.find(u"type");
    if (type == map.end() || type->second.AsString() != u"Node")
        return nullptr;
    auto node = std::make_shared<Node>();
    node->log = g_log;
    node->Deserialize(map, context);
    return node;
}

std::vector<std::string> Names(const std::vector<std::shared_ptr<KuSerializable>>& objects)
{
    std::vector<std::string> names;
    for (const auto& object : objects)
        names.push_back(std::dynamic_pointer_cast<Node>(object)->name);
    return names;
}

std::string Save(const std::vector<std::shared_ptr<KuSerializable>>& objects)
{
    KuSerializer serializer;
    std::ostringstream out;
    serializer.SaveObjectsToStream(objects, out);
    return out.str();
}

} // namespace

TEST(ObjectGraph, CollectsDepthFirstOnceEach)
{
    auto root = std::make_shared<Node>("root");
    auto a = std::make_shared<Node>("A");
    auto a1 = std::make_shared<Node>("A1");
    auto b = std::make_shared<Node>("B");
    root->children = {a, b};
    a->children = {a1};
    b->children = {a1, root}; // shared child and a cycle back to the root
    KuSerializeContext context;
    context.Add(root);
    context.Add(a);
    EXPECT_EQ(Names(context.Objects()), (std::vector<std::string>{"root", "A", "A1", "B"}));

    auto c = std::make_shared<Node>("C");
    auto d = std::make_shared<Node>("D");
    context.Remove(c);
    context.Add(c);
    context.Add(d);
    context.Remove(a);
    context.Add(a);
    EXPECT_EQ(Names(context.Objects()), (std::vector<std::string>{"root", "A1", "B", "D"}));
    EXPECT_TRUE(context.IsRemoved(c));
}

TEST(ObjectGraph, BaseMapAndEmptyDocuments)
{
    KuSerializable plain;
    KuSerializeContext context;
    KuPropertyMap map;
    plain.Serialize(map, context);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(u"id").AsUInt64(), plain.ObjectId());
    EXPECT_EQ(map.at(u"type").AsString(), u"unknown");

    const std::string empty = Save({});
    EXPECT_EQ(empty.find("<item>"), std::string::npos);
    KuSerializer serializer;
    serializer.SetFactories({MakeNode});
    std::vector<std::shared_ptr<KuSerializable>> out;
    EXPECT_EQ(serializer.LoadObjects(empty, out, false), KU_S_OK);
    EXPECT_TRUE(out.empty());
}

TEST(ObjectGraph, SavesAndLoadsWithReferencesResolvedFirst)
{
    auto root = std::make_shared<Node>("root");
    auto a = std::make_shared<Node>("A");
    auto b = std::make_shared<Node>("B");
    root->children = {a, b};
    a->peer = b;
    b->peer = a;
    const std::string text = Save({root});

    std::vector<std::string> log;
    g_log = &log;
    KuSerializer serializer;
    serializer.SetFactories({MakeNode});
    std::vector<std::shared_ptr<KuSerializable>> out;
    EXPECT_EQ(serializer.LoadObjects(text, out, false), KU_S_OK);
    g_log = nullptr;
    ASSERT_EQ(Names(out), (std::vector<std::string>{"root", "A", "B"}));
    auto root2 = std::dynamic_pointer_cast<Node>(out[0]);
    ASSERT_EQ(root2->children.size(), 2u);
    EXPECT_EQ(root2->children[0], out[1]);
    EXPECT_EQ(std::dynamic_pointer_cast<Node>(out[1])->peer, out[2]);
    EXPECT_EQ(std::dynamic_pointer_cast<Node>(out[2])->peer, out[1]);
    EXPECT_EQ(out[1]->ObjectId(), a->ObjectId());
    EXPECT_EQ(log, (std::vector<std::string>{"resolve root", "resolve A", "resolve B", "after root", "after A",
                                             "after B"}));

    // Fresh ids in output order, after the references were resolved.
    const uint64_t next = KuSerializable::PeekNextObjectId();
    std::vector<std::shared_ptr<KuSerializable>> renewed;
    EXPECT_EQ(serializer.LoadObjects(text, renewed, true), KU_S_OK);
    ASSERT_EQ(renewed.size(), 3u);
    // Construction took three ids, renewal the next three.
    EXPECT_EQ(renewed[0]->ObjectId(), next + 3);
    EXPECT_EQ(renewed[2]->ObjectId(), next + 5);
    EXPECT_EQ(KuSerializable::PeekNextObjectId(), next + 6);
    EXPECT_EQ(std::dynamic_pointer_cast<Node>(renewed[1])->peer, renewed[2]);
}

TEST(ObjectGraph, UnknownTypesAndIdsFailTheLoadButKeepTheRest)
{
    auto a = std::make_shared<Node>("A");
    auto b = std::make_shared<Node>("B");
    a->peer = b;
    b->peer = a;
    KuSerializeContext collect;
    collect.Add(a);
    collect.Add(b);
    std::vector<KuPropertyMap> maps;
    collect.SerializeAll(maps);
    KuPropertyMap stranger;
    stranger.SetString(u"type", u"NoSuchClass");
    stranger.SetUInt64(u"id", 77);
    maps.insert(maps.begin() + 1, stranger);

    KuSerializeContext context;
    context.SetFactories({MakeNode});
    std::vector<std::shared_ptr<KuSerializable>> out;
    EXPECT_EQ(context.LoadFromMaps(maps, out), KU_E_UNEXPECTED);
    ASSERT_EQ(Names(out), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(std::dynamic_pointer_cast<Node>(out[0])->peer, out[1]);

    // A reference to an id that no map holds.
    maps.erase(maps.begin() + 1, maps.end());
    KuSerializer serializer;
    serializer.SetFactories({MakeNode});
    std::ostringstream text;
    WritePropertyMapDocument(text, maps);
    out.clear();
    EXPECT_EQ(serializer.LoadObjects(text.str(), out, false), KU_E_UNEXPECTED);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::dynamic_pointer_cast<Node>(out[0])->peer, nullptr);

    // Without factories nothing is made.
    KuSerializer none;
    out.clear();
    EXPECT_EQ(none.LoadObjects(text.str(), out, false), KU_E_UNEXPECTED);
    EXPECT_TRUE(out.empty());
}

TEST(ObjectGraph, FilesAndHostileDocuments)
{
    auto root = std::make_shared<Node>("root");
    root->children = {std::make_shared<Node>("kid")};
    const std::string text = Save({root});
    char path[] = "/tmp/kugraphXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream file(path);
        for (char c : text) // as the text-mode files hold it
            file << (c == '\n' ? std::string("\r\n") : std::string(1, c));
    }
    KuSerializer serializer;
    serializer.SetFactories({MakeNode});
    std::vector<std::shared_ptr<KuSerializable>> out;
    EXPECT_EQ(serializer.LoadObjectsFromFile(FromUtf8(path), out), KU_S_OK);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"root", "kid"}));
    unlink(path);
    out.clear();
    EXPECT_EQ(serializer.LoadObjectsFromFile(FromUtf8(path), out), KU_E_FAIL);
    EXPECT_TRUE(out.empty());

    // Cut and mutated documents load what they hold, never crash.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        std::vector<std::shared_ptr<KuSerializable>> some;
        serializer.LoadObjects(text.substr(0, cut), some, false);
        EXPECT_LE(some.size(), 2u);
    }
    for (size_t at = 0; at < text.size(); ++at) {
        std::string mutated = text;
        mutated[at] = mutated[at] == '1' ? '9' : '<';
        std::vector<std::shared_ptr<KuSerializable>> some;
        serializer.LoadObjects(mutated, some, false);
    }
}

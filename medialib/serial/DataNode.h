// One node of a parsed document tree: an element is a node named after its
// tag, each attribute a child with the value as text, character data a
// child named "text". Nodes are always owned through shared references.
#pragma once

#include <memory>
#include <string>
#include <vector>

class DataNode : public std::enable_shared_from_this<DataNode>
{
public:
    static std::shared_ptr<DataNode> Make(std::string name, std::string text = std::string());

    const std::string& Name() const { return m_name; }
    const std::string& Text() const { return m_text; }

    // Appends a new child with that name and returns the child.
    std::shared_ptr<DataNode> AddChild(const std::string& name);
    // Appends a leaf child; returns this node.
    std::shared_ptr<DataNode> AddChild(const std::string& name, const std::string& text);
    // Appends the node; returns this node.
    std::shared_ptr<DataNode> AddChild(std::shared_ptr<DataNode> node);

    std::size_t ChildCount() const { return m_children.size(); }
    // Null when the index is out of range.
    std::shared_ptr<DataNode> ChildAt(std::size_t index) const;
    // The n-th (from 0) child with exactly that name, or null.
    std::shared_ptr<DataNode> FindChild(const std::string& name, std::size_t n = 0) const;
    // The text of the first child with that name, or an empty text.
    const std::string& ChildText(const std::string& name) const;
    std::size_t CountChildren(const std::string& name) const;

private:
    DataNode(std::string name, std::string text) : m_name(std::move(name)), m_text(std::move(text)) {}

    std::string m_name;
    std::string m_text;
    std::vector<std::shared_ptr<DataNode>> m_children;
};

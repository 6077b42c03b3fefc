#include "serial/DataNode.h"

std::shared_ptr<DataNode> DataNode::Make(std::string name, std::string text)
{
    return std::shared_ptr<DataNode>(new DataNode(std::move(name), std::move(text)));
}

std::shared_ptr<DataNode> DataNode::AddChild(const std::string& name)
{
    auto child = Make(name);
    m_children.push_back(child);
    return child;
}

std::shared_ptr<DataNode> DataNode::AddChild(const std::string& name, const std::string& text)
{
    m_children.push_back(Make(name, text));
    return shared_from_this();
}

std::shared_ptr<DataNode> DataNode::AddChild(std::shared_ptr<DataNode> node)
{
    m_children.push_back(std::move(node));
    return shared_from_this();
}

std::shared_ptr<DataNode> DataNode::ChildAt(std::size_t index) const
{
    return index < m_children.size() ? m_children[index] : nullptr;
}

std::shared_ptr<DataNode> DataNode::FindChild(const std::string& name, std::size_t n) const
{
    for (const auto& child : m_children) {
        if (child->m_name == name && n-- == 0)
            return child;
    }
    return nullptr;
}

const std::string& DataNode::ChildText(const std::string& name) const
{
    static const std::string empty;
    const auto child = FindChild(name, 0);
    return child ? child->m_text : empty;
}

std::size_t DataNode::CountChildren(const std::string& name) const
{
    std::size_t count = 0;
    for (const auto& child : m_children)
        count += child->m_name == name;
    return count;
}

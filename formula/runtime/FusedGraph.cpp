/*
 * Stores graph nodes without duplicates: Add looks up a text key of the node's fields and hands
 * back the existing id on a match. Ids are positions in m_nodes, and m_keys runs parallel to it so
 * that Truncate can undo the newest additions.
 */
#include "formula/runtime/FusedGraph.h"

#include <bit>
#include <cstdio>

std::string FusedGraph::KeyOf(const FusedNode& node) {
    char buf[160];
    auto bits = [](float v) { return std::bit_cast<uint32_t>(v); };
    // Floats are compared by bit pattern, so 0 and -0 stay distinct, and inputs by the address of
    // their series.
    std::snprintf(buf, sizeof buf, "%d:%d:%d/%x:%d/%x:%d/%x:%d:%x:%d:%p", static_cast<int>(node.op), node.code,
                  node.args[0].node, bits(node.args[0].number), node.args[1].node, bits(node.args[1].number),
                  node.args[2].node, bits(node.args[2].number), node.period, bits(node.factor), node.partner,
                  static_cast<const void*>(node.input.Get()));
    return buf;
}

int32_t FusedGraph::Add(FusedNode node) {
    std::string key = KeyOf(node);
    auto it = m_index.find(key);
    if (it != m_index.end()) return it->second;
    const int32_t id = Size();
    m_index.emplace(key, id);
    m_keys.push_back(std::move(key));
    m_nodes.push_back(std::move(node));
    return id;
}

void FusedGraph::Truncate(int32_t size) {
    while (Size() > size) {
        m_index.erase(m_keys.back());
        m_keys.pop_back();
        m_nodes.pop_back();
    }
}

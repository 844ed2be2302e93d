#pragma once

#include <atomic>
#include <utility>

namespace appserver {

// Nodes handed from any thread to the one that takes them, without a lock: pushed one at a time,
// taken all at once in the order they were pushed. It owns what it holds; what was never taken goes
// with it. A Node has a `Node* next`.
template <class Node> class HandOverList {
public:
    HandOverList() = default;
    ~HandOverList()
    {
        for (Node* n = m_head.exchange(nullptr, std::memory_order_acquire); n;)
            delete std::exchange(n, n->next);
    }
    HandOverList(const HandOverList&) = delete;
    HandOverList& operator=(const HandOverList&) = delete;

    // From any thread; true when the list was empty (the taker may be asleep).
    bool push(Node* node)
    {
        // The head is kept here: once pushed, the node is the taker's, and its `next` may change.
        Node* head = m_head.load(std::memory_order_relaxed);
        do {
            node->next = head;
        } while (
            !m_head.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
        return head == nullptr;
    }

    // The nodes pushed so far, the first pushed first, linked by `next`; the caller owns them.
    Node* takeAll()
    {
        Node* newestFirst = m_head.exchange(nullptr, std::memory_order_acquire);
        Node* oldestFirst = nullptr;
        while (newestFirst)
            oldestFirst = std::exchange(newestFirst, std::exchange(newestFirst->next, oldestFirst));
        return oldestFirst;
    }

private:
    std::atomic<Node*> m_head { nullptr };
};

} // namespace appserver

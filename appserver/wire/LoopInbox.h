#pragma once

// Of the HTTP transport's files only: Boost.Asio.

#include "appserver/sched/HandOverList.h"

#include <QtGlobal>
#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/eventfd.h>
#include <type_traits>
#include <unistd.h>
#include <utility>

namespace appserver {

// Work handed to a loop's thread by other threads without the loop's lock. Asio's post takes it,
// and a worker put aside by the kernel while it held it stopped the loop and every connection on it
// for as long (a tenth of a second and more on a busy machine).
// The work goes on a list taken without a lock, in the order it was handed, and an event descriptor
// wakes the loop when the list was empty. Work the loop never ran goes with the inbox.
class LoopInbox {
public:
    explicit LoopInbox(boost::asio::io_context& loop)
        : m_wake(loop, makeEventDescriptor())
    {
        waitForWork();
    }
    LoopInbox(const LoopInbox&) = delete;
    LoopInbox& operator=(const LoopInbox&) = delete;

    // From any thread: runs `work` on the loop's thread, after the work handed before it.
    template <class Work> void post(Work&& work)
    {
        push(new Item<std::decay_t<Work>>(std::forward<Work>(work)));
    }

private:
    struct Node {
        virtual ~Node() = default;
        virtual void run() = 0;
        Node* next = nullptr;
    };
    template <class Work> struct Item final : Node {
        template <class W>
        explicit Item(W&& w)
            : work(std::forward<W>(w))
        {
        }
        void run() override { work(); }
        Work work;
    };

    static int makeEventDescriptor()
    {
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd < 0)
            throw std::runtime_error("cannot make a loop's inbox: " + std::string(std::strerror(errno)));
        return fd;
    }

    void push(Node* node)
    {
        // Only the first on an empty list wakes the loop: it takes the whole list when it wakes.
        if (m_list.push(node)) {
            const std::uint64_t one = 1;
            while (::write(m_wake.native_handle(), &one, sizeof one) < 0 && errno == EINTR) { }
        }
    }

    void waitForWork()
    {
        m_wake.async_wait(
            boost::asio::posix::descriptor_base::wait_read, [this](const boost::system::error_code& ec) {
                if (ec)
                    return; // the loop ends
                std::uint64_t count = 0;
                while (::read(m_wake.native_handle(), &count, sizeof count) < 0 && errno == EINTR) { }
                // Work handed after the list is taken finds it empty and wakes the loop again.
                runAll();
                waitForWork();
            });
    }

    void runAll()
    {
        for (Node* oldestFirst = m_list.takeAll(); oldestFirst;) {
            const std::unique_ptr<Node> node(std::exchange(oldestFirst, oldestFirst->next));
            try {
                node->run();
            } catch (const std::exception& e) {
                qWarning("work handed to a connection's thread failed: %s", e.what());
            }
        }
    }

    boost::asio::posix::stream_descriptor m_wake;
    HandOverList<Node> m_list;
};

} // namespace appserver

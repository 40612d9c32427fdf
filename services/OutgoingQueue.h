#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

#include "services/Frame.h"

namespace qor {

// The frames one connection sends, in the order they were queued. Whoever queues never waits for
// the socket: a frame goes out at once when nothing is ahead of it and the socket takes it, and
// otherwise the connection's writer thread, in `run`, writes it.
class OutgoingQueue {
public:
    // What may wait, counting the frame being written: two frames of the largest size. A peer that
    // reads keeps the queue far below it; one that has stopped reading for good makes it grow, and
    // then the connection is given up rather than its memory.
    static constexpr std::size_t kMaxQueuedBytes = 2 * kMaxFrameBodyBytes;

    // `maxQueuedBytes` other than the default serves tests, which cannot spend the memory.
    explicit OutgoingQueue(int socket, std::size_t maxQueuedBytes = kMaxQueuedBytes)
        : socket_(socket), maxQueuedBytes_(maxQueuedBytes) {}
    OutgoingQueue(const OutgoingQueue&) = delete;
    OutgoingQueue& operator=(const OutgoingQueue&) = delete;

    // False when the frame cannot go because the connection is broken: the queue was closed, a write
    // failed, or the frame would pass the bound (the queue then closes).
    // A frame that goes out at once is written where it is, without moving it to the heap.
    bool push(OutgoingFrame frame);
    // Writes queued frames until the queue closes or a write fails (it then closes).
    void run();
    // Drops what still waits, closing its descriptors, and ends `run`.
    void close();
    // Waits, at most `bound`, until nothing waits or is being written; true when all went out.
    bool waitUntilSent(std::chrono::milliseconds bound);

private:
    using Frames = std::deque<std::unique_ptr<OutgoingFrame>>;
    // Closes the queue for good and drops what waits; answers false, the outcome of a push.
    bool giveUp(std::unique_lock<std::mutex>& lock);

    const int socket_;
    const std::size_t maxQueuedBytes_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable sent_; // waiting_ ran empty, or the queue closed
    Frames waiting_;
    std::size_t queuedBytes_ = 0; // waiting_ and the frame `run` is writing
    bool writing_ = false;        // `run` is writing a frame, outside the lock
    bool closed_ = false;
};

} // namespace qor

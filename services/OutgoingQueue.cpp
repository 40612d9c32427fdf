#include "services/OutgoingQueue.h"

#include <syslog.h>

#include <cerrno>
#include <utility>

namespace qor {

bool OutgoingQueue::push(OutgoingFrame frame) {
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    if (waiting_.empty() && !writing_) {
        // Nothing ahead: write what the socket takes now and leave the rest to `run`. The write never
        // waits, so it is made holding the lock; a frame queued meanwhile waits that long, not for the
        // writer thread.
        const int error = frame.write(socket_, false);
        if (error != 0 && error != EAGAIN) return giveUp(lock);
        if (error == EAGAIN) {
            queuedBytes_ += frame.bytes();
            waiting_.push_front(std::make_unique<OutgoingFrame>(std::move(frame)));
            ready_.notify_one();
        } else {
            sent_.notify_all();
        }
        return true;
    }
    if (queuedBytes_ + frame.bytes() > maxQueuedBytes_) {
        syslog(LOG_WARNING, "service connection: the peer has stopped reading; the connection is given up");
        return giveUp(lock);
    }
    queuedBytes_ += frame.bytes();
    waiting_.push_back(std::make_unique<OutgoingFrame>(std::move(frame)));
    ready_.notify_one();
    return true;
}

void OutgoingQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [&] { return closed_ || (!waiting_.empty() && !writing_); });
        if (closed_) return;
        std::unique_ptr<OutgoingFrame> frame = std::move(waiting_.front());
        waiting_.pop_front();
        writing_ = true;
        lock.unlock();
        const int error = frame->write(socket_, true);
        const std::size_t bytes = frame->bytes();
        frame.reset();
        lock.lock();
        writing_ = false;
        queuedBytes_ -= bytes;
        if (error != 0) {
            giveUp(lock);
            return;
        }
        if (waiting_.empty()) sent_.notify_all();
    }
}

bool OutgoingQueue::waitUntilSent(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return sent_.wait_for(lock, bound, [&] { return closed_ || (waiting_.empty() && !writing_); }) && !closed_;
}

void OutgoingQueue::close() {
    std::unique_lock lock(mutex_);
    giveUp(lock);
}

bool OutgoingQueue::giveUp(std::unique_lock<std::mutex>& lock) {
    closed_ = true;
    Frames dropped = std::exchange(waiting_, {});
    ready_.notify_all();
    sent_.notify_all();
    lock.unlock(); // the dropped frames close their descriptors outside the lock
    return false;
}

} // namespace qor

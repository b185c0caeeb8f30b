#pragma once

// A bound on code that must not open a FIFO: an open of a FIFO waits for its other end for ever,
// so a test whose code did open it would hang instead of failing. While a FifoWatch lives, a
// thread waits; past `limit` it opens both ends of the FIFO itself, without waiting, which lets a
// waiting open go on (a reader at once sees the end of the data), and the test can say so:
//
//     nocta::test::FifoWatch watch(fifo);
//     callThatMustNotOpen(fifo);
//     EXPECT_FALSE(watch.fired()) << "the open waited for the other end";
#include <QFile>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace nocta::test {

class FifoWatch {
public:
    explicit FifoWatch(const QString& fifo,
                       std::chrono::milliseconds limit = std::chrono::seconds(5))
        : path_(QFile::encodeName(fifo)), thread_([this, limit] { watch(limit); }) {}
    ~FifoWatch() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
        if (reader_ >= 0) {
            ::close(reader_);
        }
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    // Whether the limit passed and the FIFO's ends had to be opened.
    bool fired() const { return fired_; }

private:
    void watch(std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, limit, [this] { return done_; })) {
            return;
        }
        fired_ = true;
        // The read end lets a writer's open go on; a write end, opened and closed again, lets a
        // reader's open go on and its read end at once.
        reader_ = ::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int writer = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) {
            ::close(writer);
        }
        // Whatever the writer writes is taken, so that it never waits for room in the pipe.
        char sink[4096];
        while (!wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; })) {
            while (reader_ >= 0 && ::read(reader_, sink, sizeof sink) > 0) {
            }
        }
    }

    const QByteArray path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    int reader_ = -1;
    std::thread thread_;
};

}  // namespace nocta::test

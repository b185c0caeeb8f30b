#pragma once

#include "link/traffic_tap.h"
#include "traffic/traffic_decoder.h"

#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nocta {

// Every call at the port as a text line: milliseconds since the log began, direction, hex and
// meaning. Keeps the last `capacity` lines in memory, so a night of traffic cannot grow without
// bound, and can copy every line to a file as it comes. Formatting a line takes microseconds,
// well inside the line's own gaps, so the exchanges keep their timing.
class TrafficLog final : public TrafficObserver {
public:
    static constexpr std::size_t kDefaultCapacity = 100'000;
    // Milliseconds since some fixed moment.
    using Clock = std::function<std::int64_t()>;

    explicit TrafficLog(std::size_t capacity = kDefaultCapacity, Clock clock = {});
    ~TrafficLog() override;
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    // Also appends every line to this file from now on. False, with the reason, when it cannot
    // be opened; the log in memory goes on either way.
    bool copyToFile(const QString& path, QString& error);
    // A copy that failed while writing, or empty.
    const QString& fileError() const { return fileError_; }

    std::size_t size() const { return count_; }
    std::size_t capacity() const { return ring_.size(); }
    // The i-th line held, the oldest first.
    const QString& line(std::size_t i) const;
    // Lines ever added, and lines dropped from the front to keep the cap (clear() counts too).
    std::uint64_t added() const { return added_; }
    std::uint64_t dropped() const { return added_ - count_; }
    void clear();
    // Writes the lines held to a file, whole or not at all.
    bool saveTo(const QString& path, QString& error) const;

    // Adds a line of the program's own (a note, not traffic).
    void note(const QString& text);

    void portOpened(const QString& name, bool ok, const QString& failure) override;
    void lineSettings(std::int32_t baudRate, bool ok) override;
    void purged() override;
    void wrote(std::span<const std::uint8_t> bytes, int asked, bool ok) override;
    void read(std::span<const std::uint8_t> bytes, int asked, bool ok) override;
    void portClosed() override;

private:
    void add(const TrafficLine& line);
    void push(QString text);

    Clock clock_;
    TrafficDecoder decoder_;
    std::vector<QString> ring_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::uint64_t added_ = 0;
    std::unique_ptr<QFile> file_;
    QString fileError_;
};

// The file named by NOCTA_TRAFFIC_LOG, or empty.
QString trafficLogPathFromEnvironment();

}  // namespace nocta

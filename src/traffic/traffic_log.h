#pragma once

#include "link/traffic_tap.h"
#include "traffic/traffic_decoder.h"

#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nocta {

// Who a line comes from: the panel, the camera, or the port itself.
enum class TrafficDirection : std::uint8_t { Tx, Rx, Port };
// What a line is, for filtering: commands and request headers the panel sends, replies of the
// camera, the frame's blocks and their answers, and the port's own events and notes.
enum class TrafficKind : std::uint8_t { Command, Reply, FrameBlock, LineEvent };

struct TrafficEntry {
    QString text;
    TrafficDirection direction = TrafficDirection::Port;
    TrafficKind kind = TrafficKind::LineEvent;
};

// The line a log file's header names: the port chosen, the device behind it, the speed.
struct TrafficLineInfo {
    QString port;
    QString device;
    std::int32_t speed = 0;
};

// Every call at the port as a text line: the wall-clock time, milliseconds since the log began,
// direction, hex and meaning. Keeps the last `capacity` lines in memory, so a night of traffic
// cannot grow without bound, and can copy every line to a file as it comes. Formatting a line
// takes microseconds, well inside the line's own gaps, so the exchanges keep their timing.
class TrafficLog final : public TrafficObserver {
public:
    static constexpr std::size_t kDefaultCapacity = 100'000;
    // Milliseconds since some fixed moment.
    using Clock = std::function<std::int64_t()>;
    // The date and time now, in local time, as isoTimeWithOffset() writes it.
    using WallClock = std::function<QString()>;

    explicit TrafficLog(std::size_t capacity = kDefaultCapacity, Clock clock = {},
                        WallClock wallClock = {});
    ~TrafficLog() override;
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    // Where a file's header learns the port, device and speed; asked when a copy starts.
    void setLineInfo(std::function<TrafficLineInfo()> source) { lineInfo_ = std::move(source); }

    // Appends every line to this file from now on, after a header line naming the program, the
    // date, the port, the device and the speed, so a file kept over several runs tells them
    // apart. Only a regular file, or a new one, is taken: a pipe or a device could hold the
    // program up or be written to by mistake. False, with the reason, when refused or it cannot
    // be opened; the log in memory goes on either way, as does any earlier copy.
    bool copyToFile(const QString& path, QString& error);
    void stopFileCopy();
    bool copyingToFile() const { return file_ != nullptr; }
    QString filePath() const { return file_ ? filePath_ : QString(); }
    // A copy that failed while writing, or empty.
    const QString& fileError() const { return fileError_; }

    std::size_t size() const { return count_; }
    std::size_t capacity() const { return capacity_; }
    // The i-th line held, the oldest first.
    const QString& line(std::size_t i) const { return entry(i).text; }
    const TrafficEntry& entry(std::size_t i) const;
    // Lines ever added, and lines dropped from the front to keep the cap (clear() counts too).
    std::uint64_t added() const { return added_; }
    std::uint64_t dropped() const { return added_ - count_; }
    void clear();
    // Writes a header and the lines held to a file, whole or not at all.
    bool saveTo(const QString& path, QString& error) const;

    // Every byte of a write or read in its line, however long (a log to replay, not to read).
    void setEveryByte(bool on) { decoder_.setEveryByte(on); }

    // Adds a line of the program's own (a note, not traffic).
    void note(const QString& text);

    void portOpened(const QString& name, bool ok, const QString& failure) override;
    void lineSettings(std::int32_t baudRate, bool ok) override;
    void purged() override;
    void wrote(std::span<const std::uint8_t> bytes, int asked, bool ok) override;
    void read(std::span<const std::uint8_t> bytes, int asked, bool ok) override;
    void dropped(std::span<const std::uint8_t> bytes, const SettleWait& wait,
                 const Settled& how) override;
    void portClosed() override;

private:
    void add(const TrafficLine& line, TrafficDirection direction, TrafficKind kind,
             std::int64_t at);
    void push(TrafficEntry entry);
    QString header() const;

    Clock clock_;
    WallClock wallClock_;
    std::function<TrafficLineInfo()> lineInfo_;
    TrafficDecoder decoder_;
    std::size_t capacity_;
    std::vector<TrafficEntry> ring_;  // grows to capacity_, then the oldest line is replaced
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::uint64_t added_ = 0;
    std::unique_ptr<QFile> file_;
    QString filePath_;  // as given: a file opened from its descriptor does not know its name
    QString fileError_;
};

// The local date and time now as isoTimeWithOffset() writes it, cheap enough for every line.
class LocalClock {
public:
    QString now();

private:
    qint64 second_ = -1;
    QString head_;  // the date and time of that second, up to its point
    QString tail_;  // its offset from UTC
};

// "2024-03-05T21:07:09.042+03:00": ISO 8601 with milliseconds and the offset from UTC, always
// written as hours and minutes (also +00:00), so every line's time has the same width.
QString isoTimeWithOffset(const QDateTime& time);

// The file named by NOCTA_TRAFFIC_LOG, or empty.
QString trafficLogPathFromEnvironment();

}  // namespace nocta

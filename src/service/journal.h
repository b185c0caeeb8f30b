#pragma once

#include <QFile>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace nocta {

// One change on a line or a camera: who made it, what it was, the settings before and after (as
// a profile file writes them) and how it ended.
struct JournalEntry {
    std::uint64_t seq = 0;  // given by the journal, never the same twice, over rotations and runs
    qint64 timeMs = 0;      // given by the journal: milliseconds since the epoch
    QString line;           // empty: the service as a whole
    std::optional<int> address;
    QString who;  // a token's name, "share ADDRESS:PORT", "service", "camera"
    QString what;
    QJsonValue before;  // null when nothing is said of it
    QJsonValue after;
    QString result;  // "ok", or what went otherwise
    QJsonObject detail;

    QJsonObject json() const;
    static std::optional<JournalEntry> fromJson(const QByteArray& line);
};

// A follower of the journal (an events stream): what came since it began, in order, up to a
// bound; one that falls too far behind is told so and its stream ends.
class JournalFollower {
public:
    static constexpr std::size_t kMaxWaiting = 1024;

    // The entries waiting, taken; `overrun` when some were lost for want of room.
    std::vector<JournalEntry> take(bool& overrun);
    // Called when entries come (from the thread that adds them); set by whoever reads.
    void setWake(std::function<void()> wake);
    void close();
    bool closed() const;

private:
    friend class Journal;
    void push(const JournalEntry& e);

    mutable std::mutex mutex_;
    std::deque<JournalEntry> waiting_;
    bool overrun_ = false;
    bool closed_ = false;
    std::function<void()> wake_;
};

// The service's journal: one JSON object a line in a file, appended and flushed as each change
// is made (before the API answers), rotated at a size with a few old files kept, each entry also
// on standard error as one line. Without a file, or one that cannot be written (said once), the
// entries go to standard error alone, and the last ones stay answerable from memory.
class Journal {
public:
    struct Options {
        QString path;  // empty: no file
        qint64 maxBytes = 16 << 20;
        int keep = 4;
    };

    explicit Journal(Options options);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Why the file cannot be written, when it cannot (said once at start by the service).
    QString problem() const;

    // Adds the entry, numbered and timed; thread-safe. The entry as kept.
    JournalEntry add(JournalEntry entry);

    // At most `limit` entries after `since`, oldest first, of `line` (and `address`) if given.
    std::vector<JournalEntry> since(std::uint64_t since, int limit, const QString& line = {},
                                    std::optional<int> address = std::nullopt) const;
    std::uint64_t lastSeq() const;

    // A follower that gets every entry after `after` (what memory still holds of the past, then
    // each new one).
    std::shared_ptr<JournalFollower> follow(std::uint64_t after);

private:
    void openFile();
    void rotate();
    std::vector<QString> files() const;  // oldest first

    Options options_;
    mutable std::mutex mutex_;
    QFile file_;
    QString problem_;
    std::uint64_t seq_ = 0;
    std::deque<JournalEntry> recent_;  // the last entries, for queries without the file
    std::vector<std::weak_ptr<JournalFollower>> followers_;
};

}  // namespace nocta

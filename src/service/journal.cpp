#include "service/journal.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>

#include <cstdio>

namespace nocta {

namespace {

constexpr std::size_t kRecent = 4096;
constexpr qint64 kTail = 64 * 1024;  // enough of a file's end to hold its last entry

QString timeText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// The last entry of a journal file, when it has one.
std::optional<JournalEntry> lastIn(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    f.seek(std::max<qint64>(0, f.size() - kTail));
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (auto e = JournalEntry::fromJson(*it)) {
            return e;
        }
    }
    return std::nullopt;
}

}  // namespace

QJsonObject JournalEntry::json() const {
    QJsonObject o;
    o.insert(QStringLiteral("seq"), static_cast<qint64>(seq));
    o.insert(QStringLiteral("time"), timeText(timeMs));
    if (!line.isEmpty()) {
        o.insert(QStringLiteral("line"), line);
    }
    if (address) {
        o.insert(QStringLiteral("address"), *address);
    }
    o.insert(QStringLiteral("who"), who);
    o.insert(QStringLiteral("what"), what);
    if (!before.isNull() && !before.isUndefined()) {
        o.insert(QStringLiteral("before"), before);
    }
    if (!after.isNull() && !after.isUndefined()) {
        o.insert(QStringLiteral("after"), after);
    }
    if (!result.isEmpty()) {
        o.insert(QStringLiteral("result"), result);
    }
    if (!detail.isEmpty()) {
        o.insert(QStringLiteral("detail"), detail);
    }
    return o;
}

std::optional<JournalEntry> JournalEntry::fromJson(const QByteArray& line) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (!o.value(QStringLiteral("seq")).isDouble()) {
        return std::nullopt;
    }
    JournalEntry e;
    e.seq = static_cast<std::uint64_t>(o.value(QStringLiteral("seq")).toInteger());
    e.timeMs = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs)
                   .toMSecsSinceEpoch();
    e.line = o.value(QStringLiteral("line")).toString();
    if (o.contains(QStringLiteral("address"))) {
        e.address = o.value(QStringLiteral("address")).toInt();
    }
    e.who = o.value(QStringLiteral("who")).toString();
    e.what = o.value(QStringLiteral("what")).toString();
    e.before = o.value(QStringLiteral("before"));
    e.after = o.value(QStringLiteral("after"));
    e.result = o.value(QStringLiteral("result")).toString();
    e.detail = o.value(QStringLiteral("detail")).toObject();
    return e;
}

std::vector<JournalEntry> JournalFollower::take(bool& overrun) {
    const std::lock_guard lock(mutex_);
    overrun = std::exchange(overrun_, false);
    std::vector<JournalEntry> out(waiting_.begin(), waiting_.end());
    waiting_.clear();
    return out;
}

void JournalFollower::setWake(std::function<void()> wake) {
    const std::lock_guard lock(mutex_);
    wake_ = std::move(wake);
}

void JournalFollower::close() {
    std::function<void()> wake;
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        wake = wake_;
    }
    if (wake) {
        wake();
    }
}

bool JournalFollower::closed() const {
    const std::lock_guard lock(mutex_);
    return closed_;
}

void JournalFollower::push(const JournalEntry& e) {
    std::function<void()> wake;
    {
        const std::lock_guard lock(mutex_);
        if (waiting_.size() >= kMaxWaiting) {
            overrun_ = true;  // a follower that does not read loses its stream, not our memory
            waiting_.clear();
        } else {
            waiting_.push_back(e);
        }
        wake = wake_;
    }
    if (wake) {
        wake();
    }
}

Journal::Journal(Options options) : options_(std::move(options)) {
    if (options_.path.isEmpty()) {
        return;
    }
    for (const QString& f : files()) {
        if (auto last = lastIn(f)) {
            seq_ = std::max(seq_, last->seq);
        }
    }
    openFile();
}

Journal::~Journal() {
    const std::lock_guard lock(mutex_);
    for (const auto& w : followers_) {
        if (auto f = w.lock()) {
            f->close();
        }
    }
}

std::vector<QString> Journal::files() const {
    std::vector<QString> out;
    for (int i = options_.keep; i >= 1; --i) {
        const QString rotated = QStringLiteral("%1.%2").arg(options_.path).arg(i);
        if (QFileInfo::exists(rotated)) {
            out.push_back(rotated);
        }
    }
    if (QFileInfo::exists(options_.path)) {
        out.push_back(options_.path);
    }
    return out;
}

void Journal::openFile() {
    QDir().mkpath(QFileInfo(options_.path).absolutePath());
    file_.setFileName(options_.path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append)) {
        problem_ = QStringLiteral(
                       "cannot write the journal %1: %2; its entries go to standard "
                       "error only")
                       .arg(options_.path, file_.errorString());
    }
}

QString Journal::problem() const {
    const std::lock_guard lock(mutex_);
    return problem_;
}

void Journal::rotate() {
    file_.close();
    QFile::remove(QStringLiteral("%1.%2").arg(options_.path).arg(options_.keep));
    for (int i = options_.keep - 1; i >= 1; --i) {
        QFile::rename(QStringLiteral("%1.%2").arg(options_.path).arg(i),
                      QStringLiteral("%1.%2").arg(options_.path).arg(i + 1));
    }
    if (options_.keep > 0) {
        QFile::rename(options_.path, options_.path + QStringLiteral(".1"));
    } else {
        QFile::remove(options_.path);
    }
    openFile();
}

JournalEntry Journal::add(JournalEntry entry) {
    std::vector<std::shared_ptr<JournalFollower>> followers;
    {
        const std::lock_guard lock(mutex_);
        entry.seq = ++seq_;
        entry.timeMs = QDateTime::currentMSecsSinceEpoch();
        const QByteArray text = QJsonDocument(entry.json()).toJson(QJsonDocument::Compact);
        if (file_.isOpen()) {
            if (file_.size() > 0 && file_.size() + text.size() + 1 > options_.maxBytes) {
                rotate();
            }
            if (file_.isOpen() && (file_.write(text + '\n') < 0 || !file_.flush())) {
                problem_ = QStringLiteral("cannot write the journal %1: %2")
                               .arg(options_.path, file_.errorString());
                std::fprintf(stderr, "noctad: %s\n", problem_.toUtf8().constData());
                file_.close();
            }
        }
        std::fprintf(stderr, "noctad: journal %s\n", text.constData());
        std::fflush(stderr);
        recent_.push_back(entry);
        if (recent_.size() > kRecent) {
            recent_.pop_front();
        }
        std::erase_if(followers_, [](const auto& w) { return w.expired(); });
        for (const auto& w : followers_) {
            if (auto f = w.lock()) {
                followers.push_back(std::move(f));
            }
        }
    }
    for (const auto& f : followers) {
        f->push(entry);
    }
    return entry;
}

std::uint64_t Journal::lastSeq() const {
    const std::lock_guard lock(mutex_);
    return seq_;
}

std::vector<JournalEntry> Journal::since(std::uint64_t since, int limit, const QString& line,
                                         std::optional<int> address) const {
    std::vector<JournalEntry> out;
    const auto wanted = [&](const JournalEntry& e) {
        return e.seq > since && (line.isEmpty() || e.line == line) &&
               (!address || e.address == address);
    };
    std::vector<QString> older;
    {
        const std::lock_guard lock(mutex_);
        // Memory holds the last entries; the files what came before them.
        if (recent_.empty() || since + 1 >= recent_.front().seq || options_.path.isEmpty()) {
            for (const JournalEntry& e : recent_) {
                if (wanted(e) && static_cast<int>(out.size()) < limit) {
                    out.push_back(e);
                }
            }
            return out;
        }
        older = files();
    }
    for (const QString& path : older) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            continue;
        }
        while (!f.atEnd() && static_cast<int>(out.size()) < limit) {
            if (auto e = JournalEntry::fromJson(f.readLine())) {
                if (wanted(*e)) {
                    out.push_back(*e);
                }
            }
        }
    }
    return out;
}

std::shared_ptr<JournalFollower> Journal::follow(std::uint64_t after) {
    auto f = std::make_shared<JournalFollower>();
    const std::lock_guard lock(mutex_);
    for (const JournalEntry& e : recent_) {
        if (e.seq > after) {
            f->push(e);
        }
    }
    followers_.push_back(f);
    return f;
}

}  // namespace nocta

#include "traffic/traffic_log.h"

#include "files/atomic_file.h"
#include "texts/message_text.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace nocta {

namespace {

// Why a copy is refused, in the panel's language.
QString said(const char* source) {
    return messageText("nocta::TrafficLog", source);
}

TrafficLog::Clock startedNow() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return static_cast<std::int64_t>(timer->elapsed()); };
}

QString refusal(const QString& path, const QString& what) {
    return said(QT_TRANSLATE_NOOP("nocta::TrafficLog", "%1 — %2, а не обычный файл"))
        .arg(path, what);
}

#ifdef Q_OS_UNIX
QString kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) {
        return said(QT_TRANSLATE_NOOP("nocta::TrafficLog", "именованный канал"));
    }
    if (S_ISDIR(mode)) {
        return said(QT_TRANSLATE_NOOP("nocta::TrafficLog", "папка"));
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return said(QT_TRANSLATE_NOOP("nocta::TrafficLog", "устройство"));
    }
    if (S_ISSOCK(mode)) {
        return said(QT_TRANSLATE_NOOP("nocta::TrafficLog", "сокет"));
    }
    return said(QT_TRANSLATE_NOOP("nocta::TrafficLog", "что-то другое"));
}

// Opening a pipe with no reader blocks, and opening a serial device can move its modem lines, so
// the name is looked at before it is opened, and the descriptor once more after (the name may
// have changed in between: the open does not wait, whatever it finds).
std::unique_ptr<QFile> openForAppending(const QString& path, QString& error) {
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    if (::stat(name.constData(), &before) == 0 && !S_ISREG(before.st_mode)) {
        error = refusal(path, kindOf(before.st_mode));
        return nullptr;
    }
    const int fd = ::open(name.constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = QStringLiteral("%1: %2").arg(path, qt_error_string(errno));
        return nullptr;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        error = refusal(path, kindOf(opened.st_mode));
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>(path);
    if (!file->open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        error = QStringLiteral("%1: %2").arg(path, file->errorString());
        ::close(fd);
        return nullptr;
    }
    return file;
}
#else
std::unique_ptr<QFile> openForAppending(const QString& path, QString& error) {
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        error = refusal(path, info.isDir()
                                  ? said(QT_TRANSLATE_NOOP("nocta::TrafficLog", "папка"))
                                  : said(QT_TRANSLATE_NOOP("nocta::TrafficLog", "что-то другое")));
        return nullptr;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        error = QStringLiteral("%1: %2").arg(path, file->errorString());
        return nullptr;
    }
    return file;
}
#endif

}  // namespace

QString isoTimeWithOffset(const QDateTime& time) {
    // By hand: several times quicker than a format string, and the log writes one a line.
    const QDate date = time.date();
    const QTime clock = time.time();
    const int offset = time.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02d:%02d", date.year(),
                             date.month(), date.day(), clock.hour(), clock.minute(), clock.second(),
                             clock.msec(), offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

QString LocalClock::now() {
    const qint64 msecs = QDateTime::currentMSecsSinceEpoch();
    const qint64 second = msecs / 1000;
    if (second != second_) {
        // The date, time and local offset once a second; a line within it only adds its
        // milliseconds, without asking the system's time zone again.
        const QString whole = isoTimeWithOffset(QDateTime::fromMSecsSinceEpoch(second * 1000));
        head_ = whole.left(20);  // up to the seconds' point
        tail_ = whole.mid(23);   // the offset
        second_ = second;
    }
    const int ms = static_cast<int>(msecs - second * 1000);
    QString text;
    text.reserve(head_.size() + 3 + tail_.size());
    text += head_;
    text += QLatin1Char(static_cast<char>('0' + ms / 100));
    text += QLatin1Char(static_cast<char>('0' + ms / 10 % 10));
    text += QLatin1Char(static_cast<char>('0' + ms % 10));
    text += tail_;
    return text;
}

TrafficLog::TrafficLog(std::size_t capacity, Clock clock, WallClock wallClock)
    : clock_(clock ? std::move(clock) : startedNow()),
      wallClock_(wallClock ? std::move(wallClock)
                           : [local = std::make_shared<LocalClock>()] { return local->now(); }),
      capacity_(std::max<std::size_t>(capacity, 1)) {}

TrafficLog::~TrafficLog() = default;

QString TrafficLog::header() const {
    const TrafficLineInfo info = lineInfo_ ? lineInfo_() : TrafficLineInfo{};
    const auto known = [](const QString& text) {
        return text.isEmpty() ? QStringLiteral("?") : text;
    };
    return QStringLiteral("# Nocta %1  %2  port %3  device %4  speed %5")
        .arg(QStringLiteral(NOCTA_VERSION), wallClock_(), known(info.port), known(info.device),
             info.speed > 0 ? QString::number(info.speed) : QStringLiteral("?"));
}

bool TrafficLog::copyToFile(const QString& path, QString& error) {
    std::unique_ptr<QFile> file = openForAppending(path, error);
    if (!file) {
        return false;
    }
    // Appended, so a log kept from an earlier run is never lost; each copy starts with a header.
    const QByteArray first = header().toUtf8() + '\n';
    if (file->write(first) != first.size() || !file->flush()) {
        error = QStringLiteral("%1: %2").arg(path, file->errorString());
        return false;
    }
    file_ = std::move(file);
    filePath_ = path;
    fileError_.clear();
    return true;
}

void TrafficLog::stopFileCopy() {
    file_.reset();
}

const TrafficEntry& TrafficLog::entry(std::size_t i) const {
    return ring_[(first_ + i) % ring_.size()];
}

void TrafficLog::clear() {
    ring_.clear();
    first_ = 0;
    count_ = 0;
}

bool TrafficLog::saveTo(const QString& path, QString& error) const {
    // The line ends of a text file on this system, as a text-mode write gave them.
#ifdef Q_OS_WIN
    const QByteArray end = "\r\n";
#else
    const QByteArray end = "\n";
#endif
    QByteArray bytes = header().toUtf8() + end;
    for (std::size_t i = 0; i < count_; ++i) {
        bytes += line(i).toUtf8() + end;
    }
    // A saved log is a file the program makes: a link of its name is replaced, not followed.
    return writeWholeFile(path, bytes, LinkRule::Replace, error);
}

void TrafficLog::push(TrafficEntry entry) {
    if (file_) {
        const QByteArray bytes = entry.text.toUtf8() + '\n';
        if (file_->write(bytes) != bytes.size() || !file_->flush()) {
            // A full disk or a vanished directory stops the copy, never the line.
            fileError_ = QStringLiteral("%1: %2").arg(filePath_, file_->errorString());
            file_.reset();
        }
    }
    // The ring grows as lines come, up to its capacity: a hundred thousand empty lines made at
    // start-up cost the panel's first window a noticeable wait.
    if (ring_.size() < capacity_) {
        ring_.push_back(std::move(entry));
        ++count_;
    } else {
        ring_[first_] = std::move(entry);  // full: the oldest line makes room
        first_ = (first_ + 1) % capacity_;
    }
    ++added_;
}

void TrafficLog::add(const TrafficLine& line, TrafficDirection direction, TrafficKind kind,
                     std::int64_t at) {
    QString text = QStringLiteral("%1  %2  %3  %4")
                       .arg(wallClock_())
                       .arg(at, 9)
                       .arg(line.direction)
                       .arg(line.hex, -26);
    if (!line.meaning.isEmpty()) {
        text += QStringLiteral("  ") + line.meaning;
    }
    push({std::move(text), direction, kind});
}

void TrafficLog::note(const QString& text) {
    add({QStringLiteral("--"), QString(), text}, TrafficDirection::Port, TrafficKind::LineEvent,
        clock_());
}

void TrafficLog::portOpened(const QString& name, bool ok, const QString& failure) {
    add(decoder_.opened(name, ok, failure), TrafficDirection::Port, TrafficKind::LineEvent,
        clock_());
}

void TrafficLog::lineSettings(std::int32_t baudRate, bool ok) {
    add(decoder_.lineSettings(baudRate, ok), TrafficDirection::Port, TrafficKind::LineEvent,
        clock_());
}

// The decoder hears of each call at the moment its line shows, so a replay of the log gives it
// the same times.
void TrafficLog::purged() {
    const std::int64_t at = clock_();
    add(decoder_.purged(at), TrafficDirection::Port, TrafficKind::LineEvent, at);
}

void TrafficLog::wrote(std::span<const std::uint8_t> bytes, int asked, bool ok) {
    const TrafficKind kind =
        decoder_.awaitingBlockAnswer() ? TrafficKind::FrameBlock : TrafficKind::Command;
    const std::int64_t at = clock_();
    add(decoder_.wrote(bytes, asked, ok, at), TrafficDirection::Tx, kind, at);
}

void TrafficLog::read(std::span<const std::uint8_t> bytes, int asked, bool ok) {
    const TrafficKind kind =
        decoder_.readingFrameBlocks() ? TrafficKind::FrameBlock : TrafficKind::Reply;
    const std::int64_t at = clock_();
    add(decoder_.read(bytes, asked, ok, at), TrafficDirection::Rx, kind, at);
}

void TrafficLog::dropped(std::span<const std::uint8_t> bytes, const SettleWait& wait,
                         const Settled& how) {
    const std::int64_t at = clock_();
    add(decoder_.dropped(bytes, wait, how, at), TrafficDirection::Rx, TrafficKind::LineEvent, at);
}

void TrafficLog::portClosed() {
    add(decoder_.closed(), TrafficDirection::Port, TrafficKind::LineEvent, clock_());
}

QString trafficLogPathFromEnvironment() {
    return qEnvironmentVariable("NOCTA_TRAFFIC_LOG");
}

}  // namespace nocta

#include "traffic/traffic_log.h"

#include <QElapsedTimer>
#include <QSaveFile>

#include <algorithm>

namespace nocta {

namespace {

TrafficLog::Clock startedNow() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return static_cast<std::int64_t>(timer->elapsed()); };
}

}  // namespace

TrafficLog::TrafficLog(std::size_t capacity, Clock clock)
    : clock_(clock ? std::move(clock) : startedNow()), ring_(std::max<std::size_t>(capacity, 1)) {}

TrafficLog::~TrafficLog() = default;

bool TrafficLog::copyToFile(const QString& path, QString& error) {
    auto file = std::make_unique<QFile>(path);
    // Appended, so a log kept from an earlier run is never lost.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        error = QStringLiteral("%1: %2").arg(path, file->errorString());
        return false;
    }
    file_ = std::move(file);
    fileError_.clear();
    return true;
}

const QString& TrafficLog::line(std::size_t i) const {
    return ring_[(first_ + i) % ring_.size()];
}

void TrafficLog::clear() {
    for (std::size_t i = 0; i < count_; ++i) {
        ring_[(first_ + i) % ring_.size()] = QString();
    }
    first_ = 0;
    count_ = 0;
}

bool TrafficLog::saveTo(const QString& path, QString& error) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        error = file.errorString();
        return false;
    }
    for (std::size_t i = 0; i < count_; ++i) {
        file.write(line(i).toUtf8());
        file.write("\n");
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

void TrafficLog::push(QString text) {
    if (file_) {
        const QByteArray bytes = text.toUtf8() + '\n';
        if (file_->write(bytes) != bytes.size() || !file_->flush()) {
            // A full disk or a vanished directory stops the copy, never the line.
            fileError_ = QStringLiteral("%1: %2").arg(file_->fileName(), file_->errorString());
            file_.reset();
        }
    }
    const std::size_t slot = (first_ + count_) % ring_.size();
    ring_[slot] = std::move(text);
    if (count_ < ring_.size()) {
        ++count_;
    } else {
        first_ = (first_ + 1) % ring_.size();
    }
    ++added_;
}

void TrafficLog::add(const TrafficLine& line) {
    QString text =
        QStringLiteral("%1  %2  %3").arg(clock_(), 9).arg(line.direction).arg(line.hex, -26);
    if (!line.meaning.isEmpty()) {
        text += QStringLiteral("  ") + line.meaning;
    }
    push(std::move(text));
}

void TrafficLog::note(const QString& text) {
    add({QStringLiteral("--"), QString(), text});
}

void TrafficLog::portOpened(const QString& name, bool ok, const QString& failure) {
    add(decoder_.opened(name, ok, failure));
}

void TrafficLog::lineSettings(std::int32_t baudRate, bool ok) {
    add(decoder_.lineSettings(baudRate, ok));
}

void TrafficLog::purged() {
    add(decoder_.purged());
}

void TrafficLog::wrote(std::span<const std::uint8_t> bytes, int asked, bool ok) {
    add(decoder_.wrote(bytes, asked, ok));
}

void TrafficLog::read(std::span<const std::uint8_t> bytes, int asked, bool ok) {
    add(decoder_.read(bytes, asked, ok));
}

void TrafficLog::portClosed() {
    add(decoder_.closed());
}

QString trafficLogPathFromEnvironment() {
    return qEnvironmentVariable("NOCTA_TRAFFIC_LOG");
}

}  // namespace nocta

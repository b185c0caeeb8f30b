/*
 * Keeps the latest state of lines and cameras in two maps behind one mutex, and turns single
 * entries into JSON objects. Each public method takes the lock for its whole run; readers get
 * copies, so an entry handed out no longer follows the board. The callbacks passed in (`change`,
 * `nameOf`) run with the lock held, and the mutex isn't recursive: one that calls back into the
 * board would deadlock. The JSON functions take no lock and work only on the entry they are given.
 */
#include "service/status_board.h"

#include "config/settings_json.h"
#include "picture/picture_json.h"

#include <QDateTime>

namespace nocta {

void StatusBoard::setLine(const LineStatus& line) {
    const std::lock_guard lock(mutex_);
    lines_[line.name] = line;
}

// A line not on the board yet gets a default entry here, and its `name` stays empty unless
// `change` sets it: the map key isn't copied into the entry.
void StatusBoard::updateLine(const QString& line, const std::function<void(LineStatus&)>& change) {
    const std::lock_guard lock(mutex_);
    change(lines_[line]);
}

void StatusBoard::countTransaction(const QString& line, const char* kind, const char* result) {
    const std::lock_guard lock(mutex_);
    // The two C strings become std::string keys, so counting goes by their text and not by
    // pointer. A pair seen for the first time starts at 0 and becomes 1.
    lines_[line].transactions[{kind, result}] += 1;
}

// Takes the line's entries out of the map, then puts back one for each address in the list. With
// cameras 1, 2 and 3 known and the list {2, 5}, camera 2 keeps its settings and times, 5 starts
// empty, and 1 and 3 are gone. Other lines' cameras stay untouched.
void StatusBoard::setCameras(const QString& line, const std::vector<std::uint8_t>& addresses,
                             const std::function<QString(int)>& nameOf, bool hasProfile) {
    const std::lock_guard lock(mutex_);
    std::map<std::pair<QString, int>, CameraStatus> kept;
    for (auto it = cameras_.begin(); it != cameras_.end();) {
        if (it->first.first == line) {
            kept.insert(*it);
            // `erase` returns the next entry, so the iterator moves on by itself only in the other
            // branch.
            it = cameras_.erase(it);
        } else {
            ++it;
        }
    }
    for (const std::uint8_t a : addresses) {
        const auto key = std::make_pair(line, int{a});
        CameraStatus status;
        if (const auto old = kept.find(key); old != kept.end()) {
            status = old->second;
        }
        // Written for kept entries too: the name and the profile flag may have changed since.
        // `wanted` and `differences` stay as they were, and cameraJson leaves the differences out
        // while `hasProfile` is false.
        status.line = line;
        status.address = a;
        status.name = nameOf(a);
        status.hasProfile = hasProfile;
        cameras_[key] = status;
    }
}

void StatusBoard::removeLine(const QString& line) {
    const std::lock_guard lock(mutex_);
    lines_.erase(line);
    std::erase_if(cameras_, [&line](const auto& entry) { return entry.first.first == line; });
}

void StatusBoard::renameCameras(const QString& line, const std::function<QString(int)>& nameOf) {
    const std::lock_guard lock(mutex_);
    for (auto& [key, camera] : cameras_) {
        if (key.first == line) {
            camera.name = nameOf(camera.address);
        }
    }
}

// Replaces the whole entry, or adds it, under the key made of its own line and address. Fields the
// caller left at their defaults overwrite what was known.
void StatusBoard::setCamera(const CameraStatus& camera) {
    const std::lock_guard lock(mutex_);
    cameras_[{camera.line, camera.address}] = camera;
}

std::optional<CameraStatus> StatusBoard::camera(const QString& line, int address) const {
    const std::lock_guard lock(mutex_);
    const auto it = cameras_.find({line, address});
    if (it == cameras_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<LineStatus> StatusBoard::line(const QString& name) const {
    const std::lock_guard lock(mutex_);
    const auto it = lines_.find(name);
    if (it == lines_.end()) {
        return std::nullopt;
    }
    return it->second;
}

// The copies come in the order of the map's keys, sorted by line name.
std::vector<LineStatus> StatusBoard::lines() const {
    const std::lock_guard lock(mutex_);
    std::vector<LineStatus> out;
    for (const auto& [name, line] : lines_) {
        out.push_back(line);
    }
    return out;
}

// Sorted by line, then by address as a number: 9 comes before 10.
std::vector<CameraStatus> StatusBoard::cameras() const {
    const std::lock_guard lock(mutex_);
    std::vector<CameraStatus> out;
    for (const auto& [key, camera] : cameras_) {
        out.push_back(camera);
    }
    return out;
}

namespace {

// A time of the board (milliseconds since the epoch, 0 for never) as the API writes it: ISO 8601
// UTC with milliseconds, or null.
QJsonValue timeJson(qint64 ms) {
    // A negative time gives null just as 0 does.
    return ms > 0
               ? QJsonValue(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs))
               : QJsonValue();
}

}  // namespace

QJsonObject lineJson(const LineStatus& line) {
    QJsonObject out;
    out.insert(QStringLiteral("line"), line.name);
    out.insert(QStringLiteral("device"), line.device);
    out.insert(QStringLiteral("speed"), line.speed);
    out.insert(QStringLiteral("pollSeconds"), line.pollSeconds);
    out.insert(QStringLiteral("up"), line.open);
    out.insert(QStringLiteral("scan"), line.scan);
    out.insert(QStringLiteral("lastPollCycleSeconds"), line.lastCycleSeconds);
    out.insert(QStringLiteral("busy"),
               line.busy.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(line.busy));
    // A line without a share port has neither key. With one, `client` is present even while nobody
    // is connected, and is null then.
    if (!line.share.isEmpty()) {
        out.insert(QStringLiteral("share"), line.share);
        out.insert(QStringLiteral("client"),
                   line.client.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(line.client));
    }
    return out;
}

QJsonArray differencesJson(const std::vector<SettingDifference>& differences,
                           const QJsonObject& wanted, const CameraSettings& found) {
    // Brings the found settings into the same form as `wanted`, so that one name looks up both
    // values.
    const QJsonObject held = settingsJson(found);
    QJsonArray out;
    for (const SettingDifference& d : differences) {
        out.append(QJsonObject{{QStringLiteral("setting"), d.name},
                               {QStringLiteral("wanted"), wanted.value(d.name)},
                               {QStringLiteral("found"), held.value(d.name)}});
    }
    return out;
}

QJsonObject pictureStatusJson(const CameraStatus& camera) {
    // An empty object stands for a camera that has no picture status yet.
    if (!camera.picture) {
        return {};
    }
    const PictureStatus& p = *camera.picture;
    // The report's object is the base; the keys inserted after it replace any of the same name.
    QJsonObject out = pictureReportJson(p.report);
    out.insert(QStringLiteral("line"), camera.line);
    out.insert(QStringLiteral("address"), camera.address);
    out.insert(QStringLiteral("checked"), timeJson(p.checkedMs));
    out.insert(QStringLiteral("baseline"), p.baseline);
    return out;
}

QJsonObject cameraJson(const CameraStatus& camera) {
    QJsonObject out;
    out.insert(QStringLiteral("line"), camera.line);
    out.insert(QStringLiteral("address"), camera.address);
    out.insert(QStringLiteral("name"), camera.name);
    out.insert(QStringLiteral("up"), camera.up);
    out.insert(QStringLiteral("lastReply"), timeJson(camera.lastReplyMs));
    out.insert(QStringLiteral("lastPoll"), timeJson(camera.lastPollMs));
    out.insert(QStringLiteral("settings"),
               camera.settings ? QJsonValue(settingsJson(*camera.settings)) : QJsonValue());
    // A picture status whose check time is still 0 is left out, as if there were none. The problem
    // words are one string joined by ", " and are split back into an array; the empty string is
    // handled apart, because splitting it would give an array with one empty word instead of an
    // empty array.
    if (camera.picture && camera.picture->checkedMs > 0) {
        out.insert(
            QStringLiteral("picture"),
            QJsonObject{
                {QStringLiteral("checked"), timeJson(camera.picture->checkedMs)},
                {QStringLiteral("problems"),
                 QJsonArray::fromStringList(
                     camera.picture->report.problemWords().isEmpty()
                         ? QStringList()
                         : camera.picture->report.problemWords().split(QStringLiteral(", ")))},
                {QStringLiteral("baseline"), camera.picture->baseline}});
    }
    // Without a profile the key is missing. With one, an empty array means either that nothing
    // differs or that no settings have been read; a null `settings` tells the second case.
    if (camera.hasProfile) {
        out.insert(QStringLiteral("profileDifferences"),
                   camera.settings
                       ? differencesJson(camera.differences, camera.wanted, *camera.settings)
                       : QJsonArray());
    }
    return out;
}

}  // namespace nocta

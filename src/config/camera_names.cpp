/*
 * Keeps camera names in a JSON file, looked up by line and then by address. readDocument reads and
 * checks the file for both load and save. load fills lines_, which name() answers from, or records
 * in unusable_ why it couldn't, and save refuses while that reason stands. save changes one entry
 * in a fresh copy of the document and takes the result into memory after the file is written.
 */
#include "config/camera_names.h"

#include "config/json_format.h"
#include "config/profile_file.h"
#include "texts/message_text.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <optional>

namespace nocta {

namespace {

// In English for the tool and the service, in the panel's language in the panel.
QString said(const char* source) {
    return messageText("nocta::CameraNames", source);
}

const QString kFormat = QStringLiteral("nocta-names");
const QString kFormatKey = QStringLiteral("format");
const QString kVersionKey = QStringLiteral("version");
const QString kLinesKey = QStringLiteral("lines");
// The version of the names file this program writes and the newest it reads.
constexpr int kNamesVersion = 1;

// The whole document as the file holds it now: empty for a missing file, nothing on failure.
std::optional<QJsonObject> readDocument(const QString& path, QString& error) {
    QByteArray bytes;
    switch (readProfileFile(path, bytes, error)) {
        case FileRead::Missing:
            // A missing file is no error: an empty document lets the first save create the file.
            return QJsonObject{};
        case FileRead::Failed:
            return std::nullopt;
        case FileRead::Read:
            break;
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError) {
        error = said(QT_TRANSLATE_NOOP("nocta::CameraNames", "не JSON, байт %1: %2"))
                    .arg(parse.offset)
                    .arg(parse.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) {
        error = said(QT_TRANSLATE_NOOP("nocta::CameraNames", "не объект JSON"));
        return std::nullopt;
    }
    const QJsonObject root = doc.object();
    if (const auto problem = checkFormat(root, kFormat, kNamesVersion, false)) {
        error = describeFormatProblem(*problem);
        return std::nullopt;
    }
    const QJsonValue lines = root.value(kLinesKey);
    // An absent "lines" is accepted as no names; a value of another type is refused, because
    // toObject would turn it into an empty object and the next save would write that over it.
    if (!lines.isUndefined() && !lines.isObject()) {
        error = said(QT_TRANSLATE_NOOP("nocta::CameraNames", "«lines» — не объект"));
        return std::nullopt;
    }
    const QJsonObject lineMap = lines.toObject();
    // Checked for every line, not just the one asked for, so that a malformed entry is reported at
    // load.
    for (auto line = lineMap.begin(); line != lineMap.end(); ++line) {
        if (!line.value().isObject()) {
            error = said(QT_TRANSLATE_NOOP("nocta::CameraNames", "имена линии «%1» — не объект"))
                        .arg(line.key());
            return std::nullopt;
        }
    }
    return root;
}

}  // namespace

CameraNames::CameraNames(QString path) : path_(std::move(path)) {}

bool CameraNames::load(QString& error) {
    // Cleared before reading, so after a failed load name() finds nothing rather than stale names.
    lines_ = {};
    const auto root = readDocument(path_, error);
    if (!root) {
        unusable_ = error;
        return false;
    }
    unusable_.clear();
    lines_ = root->value(kLinesKey).toObject();
    return true;
}

QString CameraNames::name(const QString& line, int address) const {
    // A missing line or address, or a value that isn't a string, ends as an empty string, since
    // each Qt conversion falls back to an empty value.
    return lines_.value(line).toObject().value(QString::number(address)).toString();
}

bool CameraNames::save(const QString& line, int address, const QString& name, QString& error) {
    if (!unusable_.isEmpty()) {
        error = unusable_;
        return false;
    }
    // Read afresh: names given since the load are kept.
    auto root = readDocument(path_, error);
    // A failure here doesn't set unusable_, so a later save tries the file again.
    if (!root) {
        return false;
    }
    QJsonObject lines = root->value(kLinesKey).toObject();
    QJsonObject names = lines.value(line).toObject();
    const QString key = QString::number(address);
    if (const QString trimmed = name.trimmed(); trimmed.isEmpty()) {
        names.remove(key);
    } else {
        names.insert(key, trimmed);
    }
    // Removing the last name of a line drops the line too: taking "3" out of {"3": "Gate"} leaves
    // no empty object behind.
    if (names.isEmpty()) {
        lines.remove(line);
    } else {
        lines.insert(line, names);
    }
    root->insert(kFormatKey, kFormat);
    // A version already in the file is kept, and so are the root's other keys, since the document
    // read is the one written back.
    if (!root->contains(kVersionKey)) {
        root->insert(kVersionKey, kNamesVersion);
    }
    root->insert(kLinesKey, lines);
    if (!writeProfileFile(path_, QJsonDocument(*root).toJson(QJsonDocument::Indented), error)) {
        return false;
    }
    // Set only after the write, so a failed save leaves name() with the old names; it also brings
    // in names others added to the file.
    lines_ = lines;
    return true;
}

}  // namespace nocta

/*
 * Checks request bodies and makes the jobs that carry the requests out on a line. Each body reader
 * gives either a parsed value or a ready 400 answer, so a malformed request can be refused before
 * a job is made from it. The job makers do no work on the line themselves: they return a closure
 * that does it when called with a LineWorker, and whose return value is the client's answer. Each
 * job starts by refusing a line that is not open. The settings and command jobs also journal what
 * they tried, whether it went through or not, while the readback and frame jobs write no journal
 * entry here.
 */
#include "service/api_requests.h"

#include "capture/bmp_file.h"
#include "capture/frame_image.h"
#include "config/profile_json.h"
#include "protocol/named_commands.h"
#include "service/status_board.h"
#include "session/frame_download.h"
#include "session/profile_apply.h"
#include "session/send_cycle.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace nocta {

namespace {

// The body as a JSON object, or the answer that refuses it.
std::variant<QJsonObject, ApiAnswer> bodyObject(const QByteArray& body) {
    // Tested before parsing, so an oversized body costs no parse. A body of exactly kMaxBodyBytes
    // is still taken.
    if (body.size() > kMaxBodyBytes) {
        return errorAnswer(400, QStringLiteral("the body is over 1 MiB"));
    }
    // A missing or blank body counts as an empty object rather than as bad JSON. Each reader then
    // decides what that means: readEmptyBody accepts it, the other two refuse it with a message of
    // their own.
    if (body.trimmed().isEmpty()) {
        return QJsonObject{};
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        return errorAnswer(400, QStringLiteral("the body is not JSON: %1 at byte %2")
                                    .arg(error.errorString())
                                    .arg(error.offset));
    }
    if (!doc.isObject()) {
        return errorAnswer(400, QStringLiteral("the body must be a JSON object"));
    }
    return doc.object();
}

// The answer to a request whose camera gave no settings.
ApiAnswer missingReply(LineWorker& line, int address) {
    // The jobs have already found the line open, but the port can close during the exchange.
    // Asking again here keeps a lost port (503) apart from a camera that stays silent on a working
    // line (504).
    if (!line.lineOpen()) {
        return errorAnswer(503, QStringLiteral("line %1 is not open").arg(line.config().name));
    }
    return errorAnswer(504, QStringLiteral("camera %1 on line %2 does not answer")
                                .arg(address)
                                .arg(line.config().name));
}

ApiAnswer notOpen(LineWorker& line) {
    return errorAnswer(503, QStringLiteral("line %1 is not open").arg(line.config().name));
}

// Gives an empty object when the line has no status for the address, so the caller can still put
// it in an answer.
QJsonObject cameraNow(LineWorker& line, int address) {
    const auto status = line.cameraStatus(address);
    return status ? cameraJson(*status) : QJsonObject{};
}

}  // namespace

std::variant<std::monostate, ApiAnswer> readEmptyBody(const QByteArray& body) {
    auto object = bodyObject(body);
    if (auto* refused = std::get_if<ApiAnswer>(&object)) {
        return *refused;
    }
    const QJsonObject o = std::get<QJsonObject>(object);
    // Both no body and {} pass. Only an object with a key is refused, so first() has an element to
    // name.
    if (!o.isEmpty()) {
        return errorAnswer(
            400,
            QStringLiteral("unknown key %1: this request takes no body").arg(o.keys().first()));
    }
    return std::monostate{};
}

std::variant<SettingsProfile, ApiAnswer> readSettingsBody(const QByteArray& body) {
    auto object = bodyObject(body);
    if (auto* refused = std::get_if<ApiAnswer>(&object)) {
        return *refused;
    }
    const QJsonObject settings = std::get<QJsonObject>(object);
    // Refused here so that no job is made that would have nothing to send.
    if (settings.isEmpty()) {
        return errorAnswer(400, QStringLiteral("no setting given"));
    }
    auto parsed = parseProfileSettings(settings);
    if (const auto* problem = std::get_if<ProfileProblem>(&parsed)) {
        return errorAnswer(400, describeProblem(*problem));
    }
    return std::get<SettingsProfile>(parsed);
}

std::variant<CommandBody, ApiAnswer> readCommandBody(const QByteArray& body) {
    auto object = bodyObject(body);
    if (auto* refused = std::get_if<ApiAnswer>(&object)) {
        return *refused;
    }
    const QJsonObject o = std::get<QJsonObject>(object);
    // Unknown keys are looked for before the missing one: {"cmd": "freeze"} is answered with the
    // name cmd, not with "command is missing".
    for (const QString& key : o.keys()) {
        if (key != QLatin1String("command")) {
            return errorAnswer(
                400, QStringLiteral("unknown key %1: only \"command\" is taken").arg(key));
        }
    }
    const QJsonValue command = o.value(QStringLiteral("command"));
    if (command.isUndefined()) {
        return errorAnswer(400, QStringLiteral("command is missing (\"freeze\", \"exposure 5\")"));
    }
    if (!command.isString()) {
        return errorAnswer(400,
                           QStringLiteral("command must be a string (\"freeze\", \"exposure 5\")"));
    }
    QString error;
    // Runs of spaces collapse: "  exposure   5 " gives the words "exposure" and "5", and they are
    // joined again below as "exposure 5", the form the journal and the answer show.
    const QStringList words = command.toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // With no words parseCommand is not called and `error` stays blank, which is why the message
    // below falls back to "empty".
    const auto pair = words.isEmpty() ? std::nullopt : parseCommand(words, error);
    if (!pair) {
        return errorAnswer(
            400,
            QStringLiteral("command: %1").arg(error.isEmpty() ? QStringLiteral("empty") : error));
    }
    CommandBody out;
    out.code = pair->code;
    out.param = pair->param;
    out.words = words.join(QLatin1Char(' '));
    return out;
}

// Builds the journal entry without its result, which the caller fills in. `known` has to be the
// status from before the change, as `before` is taken from it.
JournalEntry settingsChange(int address, const QString& who, const QString& what,
                            const SettingsProfile& asked,
                            const std::optional<CameraStatus>& known) {
    JournalEntry e;
    e.address = address;
    e.who = who;
    e.what = what;
    const QJsonObject wanted = profileSettingsJson(asked);
    // When nothing was known of the camera's settings, `before` is left unset instead of being
    // filled with guesses.
    if (known && known->settings) {
        const QJsonObject held = profileSettingsJson(profileFromReadback(*known->settings));
        QJsonObject before;
        // Only the settings asked for are copied, so a change of one setting shows one old and one
        // new value. A key the held settings lack yields an undefined value, which insert() leaves
        // out.
        for (auto it = wanted.begin(); it != wanted.end(); ++it) {
            before.insert(it.key(), held.value(it.key()));
        }
        e.before = before;
    }
    e.after = wanted;
    return e;
}

// Nothing returned means that the commands went out and a readback came, not that the camera took
// each value: the caller still has to look at the differences. The port is tested first, so a
// failed write is not reported as a silent camera.
std::optional<QString> notApplied(const ProfileApplyResult& result) {
    if (result.portClosed || result.writeFailed) {
        return QStringLiteral("not sent: the port");
    }
    if (!result.readback.settings) {
        return QStringLiteral("sent; the camera did not answer the readback");
    }
    return std::nullopt;
}

JobRun readbackJob(int address) {
    return [address](LineWorker& line) {
        if (!line.lineOpen()) {
            return notOpen(line);
        }
        if (!line.readback(address, "readback")) {
            return missingReply(line, address);
        }
        return jsonAnswer(cameraNow(line, address));
    };
}

JobRun settingsJob(int address, SettingsProfile settings, QString who) {
    // Captured by value, because the closure outlives this call and its arguments.
    return [address, settings, who](LineWorker& line) {
        if (!line.lineOpen()) {
            return notOpen(line);
        }
        // Read before the profile is applied, so that the journal's `before` holds the old values.
        const auto known = line.cameraStatus(address);
        const ProfileApplyResult result =
            applyProfile(line.session(), settings, line.addressing(address));
        // The change as asked, what the camera held of those settings before, and what it
        // holds now: the journal has it before the client has its answer.
        JournalEntry e = settingsChange(address, who, QStringLiteral("settings"), settings, known);
        if (const auto failed = notApplied(result)) {
            e.result = *failed;
        } else {
            // Settings that read back different from what was asked are named in the result,
            // joined by commas after "not taken: ".
            QStringList refused;
            for (const SettingDifference& d : result.differences) {
                refused << d.name;
            }
            e.result = refused.isEmpty()
                           ? QStringLiteral("ok")
                           : QStringLiteral("not taken: ") + refused.join(QStringLiteral(", "));
        }
        line.record(e);
        line.holdChange(address);
        // Only port trouble changes this count. A camera that gave no readback is still counted
        // "ok" here, and the client gets its 503 or 504 further down.
        line.countTransaction("settings",
                              result.portClosed || result.writeFailed ? "port_closed" : "ok");
        if (result.portClosed || result.writeFailed) {
            line.checkPort();
            return result.portClosed
                       ? notOpen(line)
                       : errorAnswer(503, QStringLiteral("the commands did not go out whole"));
        }
        // Done before the test for missing settings, so a readback that brought none is recorded
        // too.
        line.recordReadback(address, result.readback, "readback", std::nullopt);  // journaled above
        if (!result.readback.settings) {
            return missingReply(line, address);
        }
        const QJsonArray notTaken = differencesJson(
            result.differences, profileSettingsJson(settings), *result.readback.settings);
        // The answer is 200 even when the camera refused some settings; the client learns of those
        // from notTaken.
        QJsonObject out{{QStringLiteral("camera"), cameraNow(line, address)},
                        {QStringLiteral("commandsSent"), result.commandsSent},
                        {QStringLiteral("notTaken"), notTaken},
                        {QStringLiteral("unconfirmed"),
                         QJsonArray::fromStringList(unconfirmedSettings(settings))}};
        return jsonAnswer(out);
    };
}

JobRun commandJob(int address, CommandBody command, QString who) {
    return [address, command, who](LineWorker& line) {
        if (!line.lineOpen()) {
            return notOpen(line);
        }
        LineSession& session = line.session();
        // Held until the job returns. A session that cannot be begun is refused before anything is
        // sent, counted or journaled.
        const LineSession::Running hold = session.begin();
        if (!hold) {
            return errorAnswer(503, QStringLiteral("line %1 is busy").arg(line.config().name));
        }
        // A slot of its own that starts idle, so the command always goes out.
        PendingCommand slot;
        slot.set(command.code, command.param);
        FrameWriter writer = session.writer();
        const auto outcome = runSendCycle(slot, writer, line.addressing(address));
        // An empty outcome counts as not sent, like a failed one. That also makes it valid to read
        // outcome->label at the end, which only a sent command reaches.
        const bool sent = outcome && !outcome->failed;
        line.countTransaction("command", sent ? "ok" : "port_closed");
        // Comes before lineOpen() is asked below, where the answer tells a closed line from a
        // command cut short.
        line.checkPort();
        JournalEntry e;
        e.address = address;
        e.who = who;
        e.what = QStringLiteral("command ") + command.words;
        e.result = sent ? QStringLiteral("sent") : QStringLiteral("not sent: the port");
        line.record(e);
        // A command that did not go out whole leaves no change to expect or hold.
        if (sent) {
            line.expectChange(address, who);
            line.holdChange(address);
        }
        if (!sent) {
            return line.lineOpen()
                       ? errorAnswer(503, QStringLiteral("the command did not go out whole"))
                       : notOpen(line);
        }
        return jsonAnswer(QJsonObject{{QStringLiteral("command"), command.words},
                                      {QStringLiteral("sent"), outcome->label}});
    };
}

JobRun frameJob(int address, FrameFormat format, std::function<bool()> abandoned) {
    return [address, format, abandoned](LineWorker& line) {
        if (!line.lineOpen()) {
            return notOpen(line);
        }
        // The camera needs longer for its start byte while it gathers night fields.
        const auto known = line.cameraStatus(address);
        // Zero when the camera's settings are not known. The value is fixed here for the whole
        // download.
        const int fields = known && known->settings ? known->settings->fields.position : 0;
        QImage frame = makeGreyFrame();
        DownloadHooks hooks;
        // Lets events queued for this thread run while the download occupies it.
        hooks.pump = [] { QCoreApplication::processEvents(); };
        // A share client's transaction never waits behind a frame: the download stops at the
        // end of the block under way.
        hooks.stopRequested = [&line, &abandoned] {
            // Three causes end in the same DownloadEnd::Stopped, so the switch below asks again
            // which one it was. `abandoned` may be an empty function and is tested before it is
            // called.
            return line.stopping() || line.shareClientWaiting() || (abandoned && abandoned());
        };
        hooks.paint = [&frame](int firstRow, std::span<const std::uint8_t, kBlockPixels> pixels) {
            paintBlock(frame, firstRow, pixels);
        };
        const DownloadOutcome outcome = runFrameDownload(
            line.session(), [&line, address] { return line.addressing(address); },
            [fields] { return fields; }, hooks);
        // Done for every outcome, a complete frame included, before the switch can return.
        line.checkPort();
        switch (outcome.end) {
            case DownloadEnd::Complete:
                break;
            case DownloadEnd::Closed:
                line.countTransaction("frame", "port_closed");
                return notOpen(line);
            // The order decides the answer when causes coincide: a client that left comes first.
            // If it has not left and the service is not stopping, the share client is the cause
            // that remains.
            case DownloadEnd::Stopped:
                if (abandoned && abandoned()) {
                    line.countTransaction("frame", "abandoned");
                    return errorAnswer(503, QStringLiteral("the client left"));
                }
                if (!line.stopping()) {
                    line.countTransaction("frame", "stopped");
                    return errorAnswer(503, QStringLiteral("a client of the share port took line "
                                                           "%1; ask again when it is done")
                                                .arg(line.config().name));
                }
                line.countTransaction("frame", "port_closed");
                return errorAnswer(503, QStringLiteral("the service is stopping"));
            case DownloadEnd::Busy:  // the line's thread runs one request at a time
                line.countTransaction("frame", "busy");
                return errorAnswer(503, QStringLiteral("line %1 is busy").arg(line.config().name));
            // Both are counted as silence. With 12 blocks in, the message reads "(12 of 72
            // blocks)".
            case DownloadEnd::StartFailed:
            case DownloadEnd::LineFailed:
                line.countTransaction("frame", "silent");
                return errorAnswer(504, QStringLiteral("camera %1 on line %2 did not send the "
                                                       "frame whole (%3 of 72 blocks)")
                                            .arg(address)
                                            .arg(line.config().name)
                                            .arg(outcome.blocks));
            case DownloadEnd::RetryLimit:
                // 502 rather than 504: blocks did arrive, but wrong.
                line.countTransaction("frame", "bad_reply");
                return errorAnswer(502, QStringLiteral("camera %1 on line %2: 20 blocks came wrong")
                                            .arg(address)
                                            .arg(line.config().name));
        }
        // Only a complete download gets here, so a partly painted image is never sent.
        line.countTransaction("frame", "ok");
        ApiAnswer answer;
        if (format == FrameFormat::Bmp) {
            answer.body = encodeGreyBmp(frame);
            answer.mimeType = "image/bmp";
        } else {
            // Writes straight into answer.body, and its scope ends before the answer is returned.
            QBuffer buffer(&answer.body);
            buffer.open(QIODevice::WriteOnly);
            frame.save(&buffer, "PNG");
            answer.mimeType = "image/png";
        }
        return answer;
    };
}

}  // namespace nocta

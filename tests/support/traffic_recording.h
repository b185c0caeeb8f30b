#pragma once

// A traffic log written with every byte (TrafficLog::setEveryByte) read back into the calls at
// the port that made it, with their times: what the recorded exchanges are replayed from. The
// port's own lines are told apart by the log's own words, asked of a fresh decoder, so the reader
// follows the log in whatever language it was written.
#include "protocol/speed_codes.h"
#include "traffic/traffic_decoder.h"

#include <QRegularExpression>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace nocta::test {

struct TrafficCall {
    enum Kind { Opened, LineSettings, Purge, Write, Read, Dropped, Closed, Note } kind = Note;
    int line = 0;  // in the file, from 1
    std::int64_t ms = 0;
    std::vector<std::uint8_t> bytes;
    int asked = 0;
    bool ok = true;
    bool quiet = true;
    std::int32_t baud = 0;
    QString meaning;  // as the log gave it
};

namespace recording_detail {

inline bool fits(const QString& meaning, const QString& pattern) {
    // `pattern` holds \x01 where any text may stand.
    const qsizetype at = pattern.indexOf(QChar(1));
    if (at < 0) {
        return meaning == pattern;
    }
    const QString head = pattern.left(at);
    const QString tail = pattern.mid(at + 1);
    return meaning.size() >= head.size() + tail.size() && meaning.startsWith(head) &&
           meaning.mid(head.size()).contains(tail);
}

inline std::optional<std::vector<std::uint8_t>> bytesOf(const QString& hex) {
    std::vector<std::uint8_t> out;
    if (hex == QLatin1String("-") || hex.isEmpty()) {
        return out;
    }
    const QStringList cells = hex.split(QLatin1Char(' '));
    out.reserve(static_cast<std::size_t>(cells.size()));
    for (const QString& cell : cells) {
        bool ok = false;
        const uint b = cell.toUInt(&ok, 16);
        if (!ok || cell.size() != 2) {
            return std::nullopt;  // a summary ("[3009 bytes] ..") or not hex at all
        }
        out.push_back(static_cast<std::uint8_t>(b));
    }
    return out;
}

// How many bytes a read asked for, and whether it worked, from the words of a short one.
inline void readOutcome(TrafficCall& call) {
    const QString failed = TrafficDecoder().read({}, 1, false).meaning;
    if (call.meaning.contains(failed)) {
        call.ok = false;
        call.asked = static_cast<int>(call.bytes.size()) + 1;
        return;
    }
    call.asked = static_cast<int>(call.bytes.size());
    if (call.bytes.empty()) {
        call.asked = 1;
        return;
    }
    static const QRegularExpression number(QStringLiteral("\\d+"));
    for (auto it = number.globalMatch(call.meaning); it.hasNext();) {
        const int n = it.next().captured().toInt();
        if (n > call.asked &&
            call.meaning.contains(TrafficDecoder().read(call.bytes, n, true).meaning)) {
            call.asked = n;
            return;
        }
    }
}

}  // namespace recording_detail

// The calls of a log's text; nothing, with the line and why in `error`, for a line that is not
// the log's or holds a summary of bytes instead of every byte.
inline std::optional<std::vector<TrafficCall>> readTrafficLog(const QString& text, QString& error) {
    using namespace recording_detail;
    static const QRegularExpression lineForm(QStringLiteral("^\\S+  +(\\d+)  (TX|RX|--)  (.*)$"));
    const QChar any(1);
    const QString opened = TrafficDecoder().opened(any, true, {}).meaning;
    const QString notOpened = TrafficDecoder().opened(any, false, {}).meaning;
    const QString purged = TrafficDecoder().purged().meaning;
    const QString closed = TrafficDecoder().closed().meaning;
    const QString droppedQuiet = TrafficDecoder().dropped({}, true).meaning;
    const QString droppedNoisy = TrafficDecoder().dropped({}, false).meaning;

    std::vector<TrafficCall> calls;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const auto m = lineForm.match(line);
        if (!m.hasMatch()) {
            error = QStringLiteral("line %1: not a line of the traffic log").arg(i + 1);
            return std::nullopt;
        }
        TrafficCall call;
        call.line = static_cast<int>(i + 1);
        call.ms = m.captured(1).toLongLong();
        const QString rest = m.captured(3);
        const qsizetype gap = rest.indexOf(QLatin1String("  "));
        const QString hex = (gap < 0 ? rest : rest.left(gap)).trimmed();
        call.meaning = gap < 0 ? QString() : rest.mid(gap).trimmed();
        const QString direction = m.captured(2);
        if (direction == QLatin1String("--")) {
            call.kind = TrafficCall::Note;
            if (call.meaning == purged) {
                call.kind = TrafficCall::Purge;
            } else if (call.meaning == closed) {
                call.kind = TrafficCall::Closed;
            } else if (fits(call.meaning, opened) || fits(call.meaning, notOpened)) {
                call.kind = TrafficCall::Opened;
            } else {
                for (const std::int32_t baud : lineSpeeds()) {
                    if (call.meaning == TrafficDecoder().lineSettings(baud, true).meaning) {
                        call.kind = TrafficCall::LineSettings;
                        call.baud = baud;
                    }
                }
            }
            calls.push_back(std::move(call));
            continue;
        }
        const auto bytes = bytesOf(hex);
        if (!bytes) {
            error =
                QStringLiteral("line %1: the bytes are summarised, not every one given").arg(i + 1);
            return std::nullopt;
        }
        call.bytes = *bytes;
        if (direction == QLatin1String("TX")) {
            call.kind = TrafficCall::Write;
            call.asked = static_cast<int>(call.bytes.size());
        } else if (call.meaning == droppedQuiet || call.meaning == droppedNoisy) {
            call.kind = TrafficCall::Dropped;
            call.quiet = call.meaning == droppedQuiet;
        } else {
            call.kind = TrafficCall::Read;
            readOutcome(call);
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

}  // namespace nocta::test

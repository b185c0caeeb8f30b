#pragma once

// The recorded exchanges under tests/protocol/corpus: NAME.log, a traffic log with every byte,
// and NAME.events, what the virtual camera took of the line while it was recorded and the wire
// parser's decoding of the log, an event a line ("MS TEXT").
#include "support/traffic_recording.h"
#include "support/wire_text.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nocta::test {

// What the camera counted: every command and request it took, those for another camera or mode
// it ignored, those it dropped (a wrong sum or prefix, or left unfinished).
struct CameraAccount {
    struct Took {
        std::uint8_t code = 0;
        std::uint8_t param = 0;
        bool prefixed = false;
        bool operator==(const Took&) const = default;
    };
    std::vector<Took> took;
    int ignored = 0;
    int dropped = 0;
    // The PC's bytes (counted from 0 over the recording) that reached the camera at a speed
    // other than its own: garbage to it, whatever they make on the PC's side.
    std::vector<std::pair<int, int>> garbled;
    bool isGarbled(int pcByte) const {
        return std::any_of(garbled.begin(), garbled.end(),
                           [&](const auto& r) { return pcByte >= r.first && pcByte <= r.second; });
    }
};

struct Decoding {
    std::vector<std::string> events;  // "MS TEXT"
    std::vector<WireEvent> whole;     // the same events
    std::vector<int> lastPcByte;      // beside each: its last byte among the PC's, from 0
};

// The parser's events for one call at the port, as the traffic log's decoder feeds them; with
// `byteByByte` the bytes go one at a time, as a relay may pass them.
// `out` gets the events with where the bytes fed begin among the call's.
inline void feedCall(WireParser& parser, const TrafficCall& call, bool byteByByte,
                     const std::function<void(std::span<const WireEvent>, std::size_t)>& out) {
    const WireParser::Time at = std::chrono::milliseconds(call.ms);
    const auto bytes = [&](auto&& feed) {
        if (!byteByByte) {
            out(feed(std::span<const std::uint8_t>(call.bytes)), 0);
            return;
        }
        for (std::size_t i = 0; i < call.bytes.size(); ++i) {
            out(feed(std::span<const std::uint8_t>(call.bytes).subspan(i, 1)), i);
        }
    };
    switch (call.kind) {
        case TrafficCall::Opened:
        case TrafficCall::Closed:
            parser.reset();
            return;
        case TrafficCall::Purge:
            out(parser.purged(at), 0);
            return;
        case TrafficCall::Write:
            bytes([&](std::span<const std::uint8_t> b) { return parser.pc(b, at); });
            return;
        case TrafficCall::Read:
            bytes([&](std::span<const std::uint8_t> b) { return parser.camera(b, at); });
            out(parser.readEnded(at), 0);
            return;
        case TrafficCall::Dropped:
            bytes([&](std::span<const std::uint8_t> b) { return parser.dropped(b, at); });
            return;
        case TrafficCall::LineSettings:
        case TrafficCall::Note:
            return;
    }
}

inline std::optional<Decoding> decodeCalls(const std::vector<TrafficCall>& calls,
                                           bool byteByByte = false) {
    WireParser parser;
    WholeEvents events;
    Decoding out;
    int pcBytes = 0;
    for (const TrafficCall& call : calls) {
        feedCall(parser, call, byteByByte, [&](std::span<const WireEvent> got, std::size_t base) {
            events.add(got, call.ms);
            for (const WireEvent& e : got) {
                if (wholeEvent(e)) {
                    out.whole.push_back(e);
                    out.lastPcByte.push_back(pcBytes + static_cast<int>(base + e.endOffset) - 1);
                }
            }
        });
        if (call.kind == TrafficCall::Write) {
            pcBytes += static_cast<int>(call.bytes.size());
        }
    }
    out.events = events.lines();
    return out;
}

inline std::optional<Decoding> decodeRecording(const QString& log, QString& error) {
    const auto calls = readTrafficLog(log, error);
    if (!calls) {
        return std::nullopt;
    }
    return decodeCalls(*calls);
}

inline std::string tookText(const CameraAccount::Took& t) {
    return "camera took " + hexByte(t.code) + " " + hexByte(t.param) +
           (t.prefixed ? " prefixed" : "");
}

inline bool writeEvents(const QString& path, const CameraAccount& account,
                        const std::vector<std::string>& events, QString& error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    std::string text =
        "# What the virtual camera took of the line while this was recorded, as it counted, and\n"
        "# the wire parser's decoding of the log beside this file: milliseconds, then the "
        "event.\n";
    for (const auto& t : account.took) {
        text += tookText(t) + "\n";
    }
    text += "camera ignored " + std::to_string(account.ignored) + " dropped " +
            std::to_string(account.dropped) + "\n";
    for (const auto& [from, to] : account.garbled) {
        text += "camera garbled " + std::to_string(from) + " " + std::to_string(to) + "\n";
    }
    for (const auto& e : events) {
        text += e + "\n";
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}

struct ExpectedDecoding {
    CameraAccount account;
    std::vector<std::string> events;
};

inline std::optional<ExpectedDecoding> readEvents(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    }
    ExpectedDecoding out;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const std::string line = raw.toStdString();
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.rfind("camera took ", 0) == 0) {
            const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '));
            CameraAccount::Took t;
            t.code = static_cast<std::uint8_t>(words.value(2).toUInt(nullptr, 16));
            t.param = static_cast<std::uint8_t>(words.value(3).toUInt(nullptr, 16));
            t.prefixed = words.value(4) == QLatin1String("prefixed");
            out.account.took.push_back(t);
        } else if (line.rfind("camera garbled ", 0) == 0) {
            const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '));
            out.account.garbled.emplace_back(words.value(2).toInt(), words.value(3).toInt());
        } else if (line.rfind("camera ignored ", 0) == 0) {
            const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '));
            out.account.ignored = words.value(2).toInt();
            out.account.dropped = words.value(4).toInt();
        } else {
            out.events.push_back(line);
        }
    }
    return out;
}

// Whether the parser and the camera read the same recording alike: every command and request
// the parser found whole and right is one the camera took or ignored (for another camera), in
// the camera's order, and every one it found wrong the camera dropped. Empty when they agree.
inline std::string accountDiffers(const CameraAccount& account, const Decoding& decoding) {
    std::vector<CameraAccount::Took> right;
    int wrong = 0;
    for (std::size_t i = 0; i < decoding.whole.size(); ++i) {
        const WireEvent& e = decoding.whole[i];
        if (e.side == WireSide::Pc && account.isGarbled(decoding.lastPcByte[i])) {
            continue;
        }
        if (e.kind == WireEventKind::LoopbackFrame) {
            right.push_back({cmd::reqLoopback, 0, false});
        } else if (e.kind == WireEventKind::Command ||
                   (e.kind == WireEventKind::RequestOpened && e.request != WireRequest::Loopback)) {
            if (e.ok && e.prefixOk) {
                right.push_back({e.code, e.param, e.addressed});
            } else {
                ++wrong;
            }
        }
    }
    if (static_cast<int>(right.size()) != static_cast<int>(account.took.size()) + account.ignored) {
        return "the parser found " + std::to_string(right.size()) +
               " right commands and requests, the camera took " +
               std::to_string(account.took.size()) + " and ignored " +
               std::to_string(account.ignored);
    }
    if (wrong != account.dropped) {
        return "the parser found " + std::to_string(wrong) + " wrong, the camera dropped " +
               std::to_string(account.dropped);
    }
    std::size_t next = 0;
    for (const auto& t : account.took) {
        while (next < right.size() && !(right[next] == t)) {
            ++next;
        }
        if (next == right.size()) {
            return tookText(t) + ", which the parser did not find there";
        }
        ++next;
    }
    return {};
}

}  // namespace nocta::test

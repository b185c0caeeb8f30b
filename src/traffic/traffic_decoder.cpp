/*
 * Turns what happens on the port into log lines, each made of a direction mark (TX, RX, or -- for
 * neither), the bytes in hex and a meaning in words. Writes, reads, purges and dropped bytes go
 * through parser_, and keep() stores the resulting events in events_. wrote() and read() put those
 * events into words, while the other methods word their line straight from their arguments. The
 * parser carries an exchange from one call to the next, so calls must come in the order things
 * happened on the line. Opening and closing reset it, so an exchange cut off on one connection
 * does not run on into the next.
 */
#include "traffic/traffic_decoder.h"

#include "capture/frame_image.h"
#include "protocol/command_codes.h"
#include "protocol/command_names.h"
#include "protocol/speed_codes.h"
#include "texts/message_text.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace nocta {

namespace {

// What the log says, in the panel's language.
QString said(const char* source) {
    // This context must equal the first argument of every QT_TRANSLATE_NOOP below: the macro only
    // marks the text for lupdate and yields the source string, and the lookup goes by both.
    return messageText("nocta::TrafficDecoder", source);
}

// Pads to two digits, so 5 gives "05" and 197 gives "C5".
QString hexByte(std::uint8_t b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

// Any other opener gives an empty string; the loopback's is named in writeWords() before this is
// asked.
QString requestName(std::uint8_t opener) {
    switch (opener) {
        case cmd::reqReadSettings:
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "запрос настроек"));
        case cmd::reqReadFrame:
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "запрос кадра"));
        case cmd::reqSetSpeed:
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "запрос смены скорости"));
        default:
            return {};
    }
}

// What came of a read that did not bring all it was after: `got` of `wanted` bytes.
QString readFault(std::size_t got, int wanted, bool ok) {
    // A failed read is reported as such even if some bytes came; the counts are given only for a
    // read that worked but fell short, such as 4 of 9.
    if (!ok) {
        return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "чтение не удалось"));
    }
    if (got == 0) {
        return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "ничего"));
    }
    return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "неполное: %1 из %2 байт"))
        .arg(got)
        .arg(wanted);
}

QString speedCodeWords(std::uint8_t code) {
    // A code with no known speed is still logged by its number, so the line shows what was really
    // sent.
    const auto speed = speedOfCode(code);
    return speed ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "код скорости %1 = %2 бод"))
                       .arg(code)
                       .arg(*speed)
                 : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "код скорости %1 (неизвестен)"))
                       .arg(code);
}

// The words of one event of a write, or nothing for an event that is no byte's place.
std::optional<QString> writeWords(const WireEvent& e, bool afterAbandonedFrame) {
    // An engaged result takes a place in the joined meaning and uses up the caller's
    // abandoned-frame mark; nullopt does neither.
    switch (e.kind) {
        case WireEventKind::PrefixStart:
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "префикс адреса"));
        case WireEventKind::PrefixAddress:
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "адрес %1")).arg(e.address);
        case WireEventKind::PrefixCheck:
            return e.ok ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "адрес + 40h"))
                        : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                 "проверка адреса неверна"));
        case WireEventKind::Code:
            return QString::fromLatin1(commandName(e.code));
        case WireEventKind::Opener:
            return e.request == WireRequest::Loopback
                       ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "открытие петли"))
                       : requestName(e.code);
        case WireEventKind::Param:
            // The same byte position means different things: after a speed request it is a speed
            // code, elsewhere a plain number.
            return e.request == WireRequest::SetSpeed
                       ? speedCodeWords(e.param)
                       : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "параметр %1"))
                             .arg(e.param);
        case WireEventKind::Sum:
            return e.ok ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "сумма верна"))
                        : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                 "сумма неверна, ожидалось %1"))
                              .arg(hexByte(e.expected));
        case WireEventKind::BlockAnswer:
            // Only "next" and "stop" are compared; whatever other code arrives as a block answer
            // is worded as a repeat.
            return e.code == cmd::blkNext
                       ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "дальше"))
                   : e.code == cmd::blkStop
                       ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "стоп"))
                       : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "повтор"));
        case WireEventKind::LoopbackFrame:
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "кадр петли: %1 x %2 и пробел"))
                .arg(cmd::loopbackPatternBytes)
                .arg(hexByte(e.param));
        case WireEventKind::Noise: {
            // A frame's block answered with something else: that byte says so.
            QStringList marks;
            // One mark for each byte, so the meaning keeps step with the hex. Three bytes after an
            // abandoned frame give the long mark once, then two plain "?".
            for (int i = 0; i < e.count; ++i) {
                marks << (i == 0 && afterAbandonedFrame
                              ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                       "? (не ответ на блок)"))
                              : QStringLiteral("?"));
            }
            return marks.join(QStringLiteral("; "));
        }
        // FrameEnded lands here: it stands for no byte, and wrote() uses it just to set the mark
        // for the words that follow.
        default:
            return std::nullopt;
    }
}

// The words of what a read brought, from what the parser made of it.
QString readWords(const WireEvent& e, std::span<const std::uint8_t> bytes, bool ok) {
    // Here an empty string, not nullopt, means there is nothing to say; read() skips such events.
    switch (e.kind) {
        case WireEventKind::Echo:
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "эхо линии: %1 байт"))
                .arg(e.count);
        case WireEventKind::ReplyWhole:
            // Only a frame request is told apart; a whole reply to any other request is worded as
            // a settings reply.
            if (e.request == WireRequest::Frame) {
                return e.ok ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "начало кадра"))
                            : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                     "неверное начало кадра"));
            }
            return e.ok ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "ответ настроек"))
                        : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                 "ответ настроек с неверным маркером"));
        case WireEventKind::ReplyShort: {
            // The count and size come from the event, not from this read's bytes, while `ok` is
            // the read's own result. The fault text is then set into the phrase for the request.
            const QString fault = readFault(static_cast<std::size_t>(e.count), e.size, ok);
            switch (e.request) {
                case WireRequest::Frame:
                    return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "начало кадра: %1"))
                        .arg(fault);
                case WireRequest::Loopback:
                    return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "эхо петли: %1"))
                        .arg(fault);
                default:
                    return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "ответ настроек: %1"))
                        .arg(fault);
            }
        }
        case WireEventKind::BlockWhole: {
            // The block's pixels, as far as this read holds them.
            const std::size_t end = std::min(e.endOffset, bytes.size());
            // A block begun in an earlier read has only its tail here, so the start is clipped to
            // 0. The length stops one short of `end` to leave out the block's last byte, which is
            // no pixel: with `end` at 10 and a clipped start, bytes 0 to 8 are scanned. With `end`
            // at 0 the span is empty rather than wrapping below zero.
            const std::size_t first = end >= kBlockBytes ? end - kBlockBytes : 0;
            const auto pixels = bytes.subspan(first, end > first ? end - 1 - first : 0);
            const auto [lo, hi] = std::minmax_element(pixels.begin(), pixels.end());
            // On an empty range minmax_element returns the end iterator twice, which must not be
            // dereferenced; both limits are then shown as 0.
            const bool any = !pixels.empty();
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                          "блок %1: сумма %2, пикс. %3..%4"))
                .arg(e.number)
                .arg(e.ok ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "верна"))
                          : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "неверна")))
                .arg(any ? *lo : 0)
                .arg(any ? *hi : 0);
        }
        case WireEventKind::BlockShort:
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "блок %1: %2"))
                .arg(e.number)
                .arg(readFault(static_cast<std::size_t>(e.count), e.size, ok));
        case WireEventKind::LoopbackPass:
            return e.ok ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "эхо петли верно"))
                        : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "эхо петли отличается"));
        default:
            return {};
    }
}

// Only wraps the number; no clock is read here, so the zero point is the caller's.
WireParser::Time timeOf(std::int64_t atMs) {
    return std::chrono::milliseconds(atMs);
}

}  // namespace

// The sizes are declared in two places, and the code above mixes them: the pixel range uses
// kBlockBytes, the loopback text the cmd constant. The build stops if they drift apart.
static_assert(cmd::blockBytes == kBlockBytes && cmd::frameBlocks == kFrameBlocks &&
              cmd::loopbackPatternBytes == kFrameWidth);

// Up to 16 bytes are shown whole; a longer run is cut to its length, its first eight bytes, ".."
// and its last byte. For 20 bytes that is the count, bytes 1 to 8 and byte 20.
QString TrafficDecoder::hex(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kWhole = 16;
    constexpr std::size_t kHead = 8;
    QStringList parts;
    if (bytes.size() <= kWhole) {
        for (const std::uint8_t b : bytes) {
            parts << hexByte(b);
        }
        // No bytes give "-", so an empty read still shows something in the hex column.
        return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(' '));
    }
    parts << said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "[%1 байт]")).arg(bytes.size());
    for (std::size_t i = 0; i < kHead; ++i) {
        parts << hexByte(bytes[i]);
    }
    parts << QStringLiteral("..") << hexByte(bytes.back());
    return parts.join(QLatin1Char(' '));
}

QString TrafficDecoder::hexOf(std::span<const std::uint8_t> bytes) const {
    // This 16 has to agree with kWhole in hex(). Were it larger, runs between the two would be
    // shortened even with everyByte_ set. Short and empty runs go to hex() in either mode, which
    // keeps the "-" for none.
    if (!everyByte_ || bytes.size() <= 16) {
        return hex(bytes);
    }
    QString out;
    // Two digits and a space for each byte, one character more than needed as the first has no
    // space before it: 100 bytes reserve 300 and use 299.
    out.reserve(static_cast<qsizetype>(bytes.size() * 3));
    for (const std::uint8_t b : bytes) {
        if (!out.isEmpty()) {
            out += QLatin1Char(' ');
        }
        out += hexByte(b);
    }
    return out;
}

// Without `append` the events of the call before are replaced, so events_ holds those of the
// latest call alone. read() appends because it asks the parser twice for one line.
void TrafficDecoder::keep(std::span<const WireEvent> events, bool append) {
    if (!append) {
        events_.clear();
    }
    events_.insert(events_.end(), events.begin(), events.end());
}

TrafficLine TrafficDecoder::opened(const QString& name, bool ok, const QString& failure) {
    // Reset even when the open failed: whatever was under way belongs to the earlier connection.
    parser_.reset();
    events_.clear();
    QString meaning =
        ok ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "порт %1 открыт")).arg(name)
           : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "порт %1 не открылся")).arg(name);
    // The system's reason is added only to a failure, and only if there is one, so no bare colon
    // is left at the end.
    if (!ok && !failure.isEmpty()) {
        meaning += QStringLiteral(": ") + failure;
    }
    return {QStringLiteral("--"), QString(), meaning};
}

TrafficLine TrafficDecoder::lineSettings(std::int32_t baudRate, bool ok) {
    // The events are cleared but the parser is not reset, so an exchange under way outlasts a
    // change of line settings.
    events_.clear();
    return {
        QStringLiteral("--"), QString(),
        ok ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "%1 бод 8N1")).arg(baudRate)
           : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "настройки линии %1 бод отвергнуты"))
                 .arg(baudRate)};
}

TrafficLine TrafficDecoder::purged(std::int64_t atMs) {
    // The parser must hear of the purge too; the events it returns are kept, but the line's words
    // do not depend on them.
    keep(parser_.purged(timeOf(atMs)));
    return {QStringLiteral("--"), QString(),
            said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "очистка обоих буферов"))};
}

TrafficLine TrafficDecoder::dropped(std::span<const std::uint8_t> bytes, const SettleWait& wait,
                                    const Settled& how, std::int64_t atMs) {
    // Goes in as dropped bytes, not through camera() as in read(), so the parser can tell them
    // from a reply that somebody was reading.
    keep(parser_.dropped(bytes, timeOf(atMs)));
    QString meaning;
    // With nothing owed there is no reply these bytes could finish, so they are called noise, and
    // the only question is whether the line fell quiet.
    if (wait.owedBytes <= 0) {
        meaning =
            how.quiet()
                ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "шум, отброшен до затишья линии"))
                : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                         "шум, отброшен: линия не затихла"));
    } else {
        // Owed bytes make the bytes a late rest of a reply. When all came, the owed count serves
        // as the number dropped; the other two ends need both numbers, as they may differ.
        switch (how.end) {
            case Settled::End::Owed:
                meaning = said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                 "остаток ответа: %1 байт пришли за %2 мс "
                                                 "и отброшены"))
                              .arg(wait.owedBytes)
                              .arg(how.waitedMs);
                break;
            case Settled::End::Quiet:
                // Quiet covers two cases: with 9 owed and 4 come, both counts are shown; with none
                // come, only what was owed and how long the wait was.
                meaning =
                    how.bytes > 0
                        ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                 "остаток ответа неполон: %1 из %2 байт за %3 "
                                                 "мс, затем линия затихла; отброшены"))
                              .arg(how.bytes)
                              .arg(wait.owedBytes)
                              .arg(how.waitedMs)
                        : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                 "ждали остаток ответа (%1 байт) %2 мс: линия "
                                                 "молчала"))
                              .arg(wait.owedBytes)
                              .arg(how.waitedMs);
                break;
            case Settled::End::Bound:
                meaning = said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                 "ждали остаток ответа (%1 байт) %2 мс: байты всё "
                                                 "шли, отброшено %3 байт"))
                              .arg(wait.owedBytes)
                              .arg(how.waitedMs)
                              .arg(how.bytes);
                break;
        }
    }
    return {QStringLiteral("RX"), hexOf(bytes), meaning};
}

TrafficLine TrafficDecoder::closed() {
    parser_.reset();
    events_.clear();
    return {QStringLiteral("--"), QString(),
            said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "порт закрыт"))};
}

TrafficLine TrafficDecoder::wrote(std::span<const std::uint8_t> bytes, int asked, bool ok,
                                  std::int64_t atMs) {
    keep(parser_.pc(bytes, timeOf(atMs)));
    TrafficLine line{QStringLiteral("TX"), hexOf(bytes), QString()};
    QStringList meanings;
    // Carries the end of a frame from its own event to the next one that has words. FrameEnded has
    // none, so the mark survives that turn of the loop; the first worded event clears it, and only
    // a Noise event shows it.
    bool frameAbandoned = false;
    for (const WireEvent& e : events_) {
        if (e.kind == WireEventKind::FrameEnded) {
            frameAbandoned = e.end == FrameEnd::Abandoned;
        }
        if (const auto words = writeWords(e, frameAbandoned)) {
            meanings << *words;
            frameAbandoned = false;
        }
    }
    line.meaning = meanings.join(QStringLiteral("; "));
    // Either sign is enough: a write reported as good but short, 3 of 5 bytes, is marked as well.
    // The text is added after the meanings, hence the space it begins with.
    if (!ok || static_cast<int>(bytes.size()) < asked) {
        line.meaning +=
            said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", " (запись не удалась: %1 из %2 байт)"))
                .arg(bytes.size())
                .arg(asked);
    }
    return line;
}

TrafficLine TrafficDecoder::read(std::span<const std::uint8_t> bytes, int asked, bool ok,
                                 std::int64_t atMs) {
    keep(parser_.camera(bytes, timeOf(atMs)));
    // Has to follow camera(), since the end of the read is judged with its bytes already taken in.
    // Appending keeps the events of both steps; replacing would lose the blocks and replies just
    // recognised.
    keep(parser_.readEnded(timeOf(atMs)), true);
    TrafficLine line{QStringLiteral("RX"), hexOf(bytes), QString()};
    QStringList meanings;
    for (const WireEvent& e : events_) {
        // The read's own bytes go along because a whole block's event gives its place as an offset
        // into them.
        if (QString words = readWords(e, bytes, ok); !words.isEmpty()) {
            meanings << words;
        }
    }
    if (meanings.isEmpty()) {
        // Bytes of no exchange: only a read that fell short says so.
        const bool whole = ok && static_cast<int>(bytes.size()) == asked && asked > 0;
        // Nine of nine bytes leave the meaning empty, four of nine are worded as incomplete. A
        // read that asked for nothing does not count as whole, so it is worded as having brought
        // nothing.
        line.meaning = whole ? QString() : readFault(bytes.size(), asked, ok);
    } else {
        line.meaning = meanings.join(QStringLiteral("; "));
    }
    return line;
}

}  // namespace nocta

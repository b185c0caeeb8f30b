#include "traffic/traffic_decoder.h"

#include "capture/frame_image.h"
#include "protocol/command_codes.h"
#include "protocol/speed_codes.h"
#include "texts/message_text.h"
#include "traffic/command_names.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace nocta {

namespace {

// What the log says, in the panel's language.
QString said(const char* source) {
    return messageText("nocta::TrafficDecoder", source);
}

constexpr int kSettingsReply = cmd::settingsReplySize;
constexpr int kLoopbackPattern = 752;
constexpr int kLoopbackFrame = kLoopbackPattern + 1;
constexpr int kLoopbackEcho = kLoopbackFrame + 1;
constexpr std::uint8_t kBlank = 0x20;

QString hexByte(std::uint8_t b) {
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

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

QString readFault(std::span<const std::uint8_t> bytes, int asked, bool ok) {
    if (!ok) {
        return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "чтение не удалось"));
    }
    if (bytes.empty()) {
        return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "ничего"));
    }
    return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "неполное: %1 из %2 байт"))
        .arg(bytes.size())
        .arg(asked);
}

}  // namespace

QString TrafficDecoder::hex(std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kWhole = 16;
    constexpr std::size_t kHead = 8;
    QStringList parts;
    if (bytes.size() <= kWhole) {
        for (const std::uint8_t b : bytes) {
            parts << hexByte(b);
        }
        return parts.isEmpty() ? QStringLiteral("-") : parts.join(QLatin1Char(' '));
    }
    parts << said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "[%1 байт]")).arg(bytes.size());
    for (std::size_t i = 0; i < kHead; ++i) {
        parts << hexByte(bytes[i]);
    }
    parts << QStringLiteral("..") << hexByte(bytes.back());
    return parts.join(QLatin1Char(' '));
}

void TrafficDecoder::reset() {
    tx_ = Tx::Free;
    exchange_ = Exchange::None;
    afterPurge_ = false;
    addressed_ = false;
    awaitingAnswer_ = false;
}

TrafficLine TrafficDecoder::opened(const QString& name, bool ok, const QString& failure) {
    reset();
    QString meaning =
        ok ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "порт %1 открыт")).arg(name)
           : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "порт %1 не открылся")).arg(name);
    if (!ok && !failure.isEmpty()) {
        meaning += QStringLiteral(": ") + failure;
    }
    return {QStringLiteral("--"), QString(), meaning};
}

TrafficLine TrafficDecoder::lineSettings(std::int32_t baudRate, bool ok) {
    return {
        QStringLiteral("--"), QString(),
        ok ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "%1 бод 8N1")).arg(baudRate)
           : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "настройки линии %1 бод отвергнуты"))
                 .arg(baudRate)};
}

TrafficLine TrafficDecoder::purged() {
    afterPurge_ = true;
    return {QStringLiteral("--"), QString(),
            said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "очистка обоих буферов"))};
}

TrafficLine TrafficDecoder::dropped(std::span<const std::uint8_t> bytes, const SettleWait& wait,
                                    const Settled& how) {
    QString meaning;
    if (wait.owedBytes <= 0) {
        meaning =
            how.quiet()
                ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "шум, отброшен до затишья линии"))
                : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                         "шум, отброшен: линия не затихла"));
    } else {
        switch (how.end) {
            case Settled::End::Owed:
                meaning = said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                 "остаток ответа: %1 байт пришли за %2 мс "
                                                 "и отброшены"))
                              .arg(wait.owedBytes)
                              .arg(how.waitedMs);
                break;
            case Settled::End::Quiet:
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
    return {QStringLiteral("RX"), hex(bytes), meaning};
}

TrafficLine TrafficDecoder::closed() {
    reset();
    return {QStringLiteral("--"), QString(),
            said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "порт закрыт"))};
}

TrafficLine TrafficDecoder::wrote(std::span<const std::uint8_t> bytes, int asked, bool ok) {
    const bool afterPurge = std::exchange(afterPurge_, false);
    TrafficLine line{QStringLiteral("TX"), hex(bytes), QString()};
    if (exchange_ == Exchange::Loopback && asked == kLoopbackFrame && !bytes.empty()) {
        loopbackPattern_ = bytes[0];
        line.meaning =
            said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "кадр петли: %1 x %2 и пробел"))
                .arg(kLoopbackPattern)
                .arg(hexByte(loopbackPattern_));
    } else {
        QStringList meanings;
        for (const std::uint8_t b : bytes) {
            meanings << byteMeaning(b, afterPurge && meanings.isEmpty());
        }
        line.meaning = meanings.join(QStringLiteral("; "));
    }
    if (!ok || static_cast<int>(bytes.size()) < asked) {
        line.meaning +=
            said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", " (запись не удалась: %1 из %2 байт)"))
                .arg(bytes.size())
                .arg(asked);
    }
    return line;
}

QString TrafficDecoder::blockAnswer(std::uint8_t b) {
    awaitingAnswer_ = false;
    switch (b) {
        case cmd::blkNext:
            ++blocksAccepted_;
            if (blocksAccepted_ >= kFrameBlocks) {
                exchange_ = Exchange::None;
            }
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "дальше"));
        case cmd::blkStop:
            ++blocksAccepted_;
            exchange_ = Exchange::None;
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "стоп"));
        case cmd::blkResend:
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "повтор"));
        default:
            exchange_ = Exchange::None;
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "? (не ответ на блок)"));
    }
}

QString TrafficDecoder::byteMeaning(std::uint8_t b, bool afterPurge) {
    switch (tx_) {
        case Tx::PrefixAddress:
            address_ = b;
            tx_ = Tx::PrefixCheck;
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "адрес %1")).arg(b);
        case Tx::PrefixCheck: {
            tx_ = Tx::Free;
            addressed_ = true;
            const bool good = b == static_cast<std::uint8_t>(address_ + cmd::AddressPrefixOffset);
            return good ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "адрес + 40h"))
                        : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                 "проверка адреса неверна"));
        }
        case Tx::Param: {
            param_ = b;
            tx_ = Tx::Sum;
            if (request_ && code_ == cmd::reqSetSpeed) {
                const auto speed = speedOfCode(b);
                return speed ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                      "код скорости %1 = %2 бод"))
                                   .arg(b)
                                   .arg(*speed)
                             : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                      "код скорости %1 (неизвестен)"))
                                   .arg(b);
            }
            return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "параметр %1")).arg(b);
        }
        case Tx::Sum: {
            tx_ = Tx::Free;
            const int sum = code_ + param_ + (addressed_ ? address_ : 0);
            const bool good = b == static_cast<std::uint8_t>(sum & 0xFF);
            addressed_ = false;
            if (request_ && code_ == cmd::reqReadSettings) {
                exchange_ = Exchange::Settings;
            } else if (request_ && code_ == cmd::reqReadFrame) {
                exchange_ = Exchange::FrameStart;
            }
            return good ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "сумма верна"))
                        : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                 "сумма неверна, ожидалось %1"))
                              .arg(hexByte(sum & 0xFF));
        }
        case Tx::Free:
            break;
    }
    if (awaitingAnswer_) {
        return blockAnswer(b);
    }
    if (afterPurge && !requestName(b).isEmpty()) {
        code_ = b;
        request_ = true;
        tx_ = Tx::Param;
        return requestName(b);
    }
    if (afterPurge && b == cmd::reqLoopback) {
        exchange_ = Exchange::Loopback;
        return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "открытие петли"));
    }
    if (b == cmd::AddressPrefix) {
        tx_ = Tx::PrefixAddress;
        return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "префикс адреса"));
    }
    if (const char* name = commandName(b)) {
        code_ = b;
        request_ = false;
        tx_ = Tx::Param;
        return QString::fromLatin1(name);
    }
    return QStringLiteral("?");
}

QString TrafficDecoder::frameBlock(std::span<const std::uint8_t> bytes, int asked, bool ok) {
    const int number = blocksAccepted_ + 1;
    awaitingAnswer_ = true;
    if (!ok || static_cast<int>(bytes.size()) < asked || asked != kBlockBytes) {
        return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "блок %1: %2"))
            .arg(number)
            .arg(readFault(bytes, asked, ok));
    }
    const auto pixels = bytes.first(kBlockPixels);
    const auto [lo, hi] = std::minmax_element(pixels.begin(), pixels.end());
    const bool good = blockSumGood(bytes.first<kBlockBytes>());
    return said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "блок %1: сумма %2, пикс. %3..%4"))
        .arg(number)
        .arg(good ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "верна"))
                  : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "неверна")))
        .arg(*lo)
        .arg(*hi);
}

TrafficLine TrafficDecoder::read(std::span<const std::uint8_t> bytes, int asked, bool ok) {
    TrafficLine line{QStringLiteral("RX"), hex(bytes), QString()};
    const bool whole = ok && static_cast<int>(bytes.size()) == asked && asked > 0;
    switch (exchange_) {
        case Exchange::Settings:
            exchange_ = Exchange::None;
            if (asked == kSettingsReply && whole) {
                line.meaning =
                    bytes[0] == cmd::settingsMarker
                        ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "ответ настроек"))
                        : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder",
                                                 "ответ настроек с неверным маркером"));
            } else {
                line.meaning =
                    said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "ответ настроек: %1"))
                        .arg(readFault(bytes, asked, ok));
            }
            return line;
        case Exchange::FrameStart:
            if (whole && asked == 1 && bytes[0] == cmd::frameStart) {
                exchange_ = Exchange::FrameBlocks;
                blocksAccepted_ = 0;
                awaitingAnswer_ = false;
                line.meaning = said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "начало кадра"));
            } else {
                exchange_ = Exchange::None;
                line.meaning =
                    whole
                        ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "неверное начало кадра"))
                        : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "начало кадра: %1"))
                              .arg(readFault(bytes, asked, ok));
            }
            return line;
        case Exchange::FrameBlocks:
            line.meaning = frameBlock(bytes, asked, ok);
            return line;
        case Exchange::Loopback: {
            exchange_ = Exchange::None;
            const bool echoed =
                whole && asked == kLoopbackEcho && bytes[0] == cmd::loopbackEcho &&
                bytes.back() == kBlank &&
                std::all_of(bytes.begin() + 1, bytes.end() - 1,
                            [this](std::uint8_t b) { return b == loopbackPattern_; });
            line.meaning =
                echoed ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "эхо петли верно"))
                : whole ? said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "эхо петли отличается"))
                        : said(QT_TRANSLATE_NOOP("nocta::TrafficDecoder", "эхо петли: %1"))
                              .arg(readFault(bytes, asked, ok));
            return line;
        }
        case Exchange::None:
            break;
    }
    line.meaning = whole ? QString() : readFault(bytes, asked, ok);
    return line;
}

}  // namespace nocta

#include "link/network_port.h"

#include "link/network_text.h"

#include <QHostAddress>
#include <QStringList>

#include <algorithm>

namespace nocta {

namespace {

// A host name as DNS and /etc/hosts spell them (underscores too, which some networks use).
bool plausibleHostName(const QString& host) {
    // isLetterOrNumber accepts letters of any script, so the bound of 0x80 is what keeps the name
    // to ASCII. An empty name would pass; the caller refuses it beforehand.
    for (const QChar c : host) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != QLatin1Char('-') &&
            c != QLatin1Char('.') && c != QLatin1Char('_')) {
            return false;
        }
    }
    return !host.startsWith(QLatin1Char('.')) && !host.startsWith(QLatin1Char('-'));
}

// The gap and whatever else follows '?': only "gap=MS", once.
std::optional<QString> readQuery(const QString& query, NetworkPort& out) {
    bool gapSeen = false;
    // Splitting an empty query still yields one empty item, so a bare "?" is refused instead of
    // passing as no settings. "gap=50&" fails the same way on its empty second item, after gapMs
    // was written; the caller then drops the whole result.
    for (const QString& item : query.split(QLatin1Char('&'))) {
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString key = item.left(equals);
        // With no '=' indexOf gives -1 and left(-1) returns the whole item, so a plain "gap"
        // matches the key and only the second test refuses it. The key is case-sensitive, unlike
        // the scheme.
        if (key != QStringLiteral("gap") || equals < 0) {
            return item.isEmpty()
                       ? portText(QT_TRANSLATE_NOOP(
                             "nocta::NetworkPort",
                             "ничего после «?»: напишите ?gap=MS или уберите «?»"))
                       : portText(
                             QT_TRANSLATE_NOOP(
                                 "nocta::NetworkPort",
                                 "неизвестная настройка «%1» после «?»: известна только gap=MS"))
                             .arg(item);
        }
        if (gapSeen) {
            return portText(QT_TRANSLATE_NOOP("nocta::NetworkPort", "gap указан дважды"));
        }
        gapSeen = true;
        const QString value = item.mid(equals + 1);
        bool number = false;
        const int gap = value.toInt(&number);
        // toInt takes a sign and surrounding spaces; a gap is digits only.
        const bool digits =
            !value.isEmpty() && std::all_of(value.begin(), value.end(), [](QChar c) {
                return c >= QLatin1Char('0') && c <= QLatin1Char('9');
            });
        // Both limits are allowed: 20 and 2000 pass, 19 and 2001 do not. A number too big for int
        // clears `number`, and "+50" converts but fails `digits`.
        if (!number || !digits || gap < NetworkPort::kMinGapMs || gap > NetworkPort::kMaxGapMs) {
            return portText(QT_TRANSLATE_NOOP("nocta::NetworkPort",
                                              "gap «%1» — не время в миллисекундах от %2 до %3"))
                .arg(value)
                .arg(NetworkPort::kMinGapMs)
                .arg(NetworkPort::kMaxGapMs);
        }
        out.gapMs = gap;
        // Keeps an explicit gap=200 distinct from the default of the same value.
        out.gapGiven = true;
    }
    return std::nullopt;
}

}  // namespace

bool isNetworkPortName(const QString& device) {
    return device.contains(QStringLiteral("://"));
}

std::optional<NetworkPort> parseNetworkPort(const QString& device, QString* why) {
    const auto fail = [why](const QString& reason) -> std::optional<NetworkPort> {
        if (why) {
            *why = reason;
        }
        return std::nullopt;
    };
    const QString name = device.trimmed();
    const qsizetype schemeEnd = name.indexOf(QStringLiteral("://"));
    NetworkPort out;
    // Without "://" the scheme stays empty and matches neither branch below, so schemeEnd is never
    // -1 where the rest is cut out.
    const QString scheme = schemeEnd < 0 ? QString() : name.left(schemeEnd).toLower();
    if (scheme == QStringLiteral("rfc2217")) {
        out.protocol = NetworkPort::Protocol::Rfc2217;
    } else if (scheme == QStringLiteral("tcp")) {
        out.protocol = NetworkPort::Protocol::RawTcp;
    } else {
        return fail(portText(QT_TRANSLATE_NOOP(
            "nocta::NetworkPort",
            "не сетевой порт: напишите rfc2217://HOST:PORT или tcp://HOST:PORT")));
    }
    QString rest = name.mid(schemeEnd + 3);
    // The query goes first, so that its characters are not judged as part of the host and a slash
    // before '?' becomes the last character: "camserver:4001/?gap=50" leaves "camserver:4001/".
    if (const qsizetype q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        if (const auto wrong = readQuery(rest.mid(q + 1), out)) {
            return fail(*wrong);
        }
        rest.truncate(q);
    }
    // Drops one slash only; a second one is caught by the next check.
    if (rest.endsWith(QLatin1Char('/'))) {
        rest.chop(1);
    }
    if (rest.contains(QLatin1Char('/')) || rest.contains(QLatin1Char('@')) ||
        rest.contains(QLatin1Char('#'))) {
        return fail(portText(QT_TRANSLATE_NOOP("nocta::NetworkPort",
                                               "после %1:// могут стоять только хост и порт"))
                        .arg(scheme));
    }
    QString host;
    QString port;
    bool hasPort = false;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0) {
            return fail(
                portText(QT_TRANSLATE_NOOP("nocta::NetworkPort", "нет «]» после адреса IPv6")));
        }
        // For "[::1]:4001" `close` is 4, giving "::1", and `after` becomes ":4001".
        host = rest.mid(1, close - 1);
        // A zone as a URL writes it (%25) or as the system does (%).
        host.replace(QStringLiteral("%25"), QStringLiteral("%"));
        const QString after = rest.mid(close + 1);
        if (!after.isEmpty() && !after.startsWith(QLatin1Char(':'))) {
            return fail(
                QStringLiteral("\"%1\" after the IPv6 address: write [ADDRESS]:PORT").arg(after));
        }
        hasPort = !after.isEmpty();
        port = after.mid(1);
        if (host.isEmpty()) {
            return fail(portText(QT_TRANSLATE_NOOP("nocta::NetworkPort", "в имени нет хоста")));
        }
        const QHostAddress address(host);
        // An IPv4 address in brackets parses, but as another protocol, and is refused here.
        if (address.protocol() != QAbstractSocket::IPv6Protocol) {
            return fail(QStringLiteral("\"%1\" is not an IPv6 address").arg(host));
        }
    } else {
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        host = colon < 0 ? rest : rest.left(colon);
        hasPort = colon >= 0;
        port = rest.mid(colon + 1);
        if (host.isEmpty()) {
            return fail(portText(QT_TRANSLATE_NOOP("nocta::NetworkPort", "в имени нет хоста")));
        }
        // An IPv6 address without brackets is split at its last colon, so "fe80::1" leaves "fe80:"
        // as host; the colon still in it gives the mistake away.
        if (host.contains(QLatin1Char(':'))) {
            return fail(portText(QT_TRANSLATE_NOOP("nocta::NetworkPort",
                                                   "адрес IPv6 пишется в скобках: %1://[%2]:PORT"))
                            .arg(scheme, host));
        }
        if (!plausibleHostName(host)) {
            return fail(QStringLiteral("\"%1\" is not a host name or an address").arg(host));
        }
    }
    // Both tests count: "camserver" without a colon leaves `port` holding the whole text with
    // hasPort false, while "camserver:" has the colon but an empty port.
    if (!hasPort || port.isEmpty()) {
        return fail(
            portText(QT_TRANSLATE_NOOP("nocta::NetworkPort", "нет номера порта после хоста")));
    }
    bool number = false;
    const int value = port.toInt(&number);
    const bool digits = std::all_of(port.begin(), port.end(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    // Checked before the range so that the reason fits: "+80" is not a number, while
    // "99999999999", which overflows toInt, is all digits and is reported as out of range.
    if (!digits) {
        return fail(portText(QT_TRANSLATE_NOOP("nocta::NetworkPort",
                                               "порт «%1» — не число: порт от 1 до 65535"))
                        .arg(port));
    }
    if (!number || value < 1 || value > 65535) {
        return fail(portText(QT_TRANSLATE_NOOP("nocta::NetworkPort",
                                               "порт %1 вне диапазона: порт от 1 до 65535"))
                        .arg(port));
    }
    out.host = host;
    // The range check above makes this narrowing lossless.
    out.port = static_cast<std::uint16_t>(value);
    return out;
}

}  // namespace nocta

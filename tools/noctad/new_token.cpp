#include "new_token.h"

#include "exit_codes.h"

#include "service/api_tokens.h"

#include <QtGlobal>

#include <cerrno>
#include <cstdio>

#if defined(Q_OS_LINUX)
#include <sys/random.h>
#else
#include <QRandomGenerator>
#endif

namespace nocta {
namespace {

constexpr int kTokenBytes = 32;

bool fillRandom(char* data, int size) {
#if defined(Q_OS_LINUX)
    // getrandom() blocks only until the kernel's pool is first seeded; unlike Qt's generator it
    // never falls back to a predictable source when the kernel's fails.
    int filled = 0;
    while (filled < size) {
        const auto n = ::getrandom(data + filled, static_cast<size_t>(size - filled), 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        filled += static_cast<int>(n);
    }
    return true;
#else
    QRandomGenerator::system()->generate(data, data + size);
    return true;
#endif
}

}  // namespace

std::optional<QByteArray> newToken() {
    QByteArray bytes(kTokenBytes, '\0');
    if (!fillRandom(bytes.data(), kTokenBytes)) {
        return std::nullopt;
    }
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

int runNewToken(const QStringList& args) {
    if (args.size() != 1) {
        std::fputs("noctad: --new-token takes one NAME (letters, digits, - and _)\n", stderr);
        return kConfigRefused;
    }
    const QString& name = args.front();
    if (!isTokenName(name)) {
        std::fprintf(stderr,
                     "noctad: --new-token: \"%s\" is not a token name: use letters, digits, - "
                     "and _\n",
                     name.toUtf8().constData());
        return kConfigRefused;
    }
    const auto token = newToken();
    if (!token) {
        std::perror("noctad: --new-token: no random bytes from the system");
        return kCannotListen;
    }
    std::printf("%s %s\n", name.toLatin1().constData(), token->constData());
    // A full disk must fail the caller's "noctad --new-token NAME >> token", not leave it empty.
    return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? kStopped : kCannotListen;
}

}  // namespace nocta

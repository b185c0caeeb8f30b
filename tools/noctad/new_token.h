// noctad --new-token NAME: one line of a token file, "NAME TOKEN", for the administrator or the
// package's installation to append.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace nocta {

// 32 bytes from the operating system's random source, in base64url without padding (43
// characters); nothing when that source fails, since a token must never come from a weaker one.
std::optional<QByteArray> newToken();

// The option's whole run: args are what follows --new-token. Prints "NAME TOKEN" and returns 0;
// refuses (exit status 2) anything but one valid NAME; 1 when no random token could be made.
int runNewToken(const QStringList& args);

}  // namespace nocta

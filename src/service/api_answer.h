#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <utility>
#include <vector>

namespace nocta {

// What the API answers: a status, a body, its type and any further headers. Built on a line's
// thread or the HTTP thread, sent from the HTTP thread.
struct ApiAnswer {
    int status = 200;
    QByteArray body;
    QByteArray mimeType = "application/json";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
};

ApiAnswer jsonAnswer(const QJsonObject& body, int status = 200);
// {"error": "..."} with the status.
ApiAnswer errorAnswer(int status, const QString& message);
// 503 with Retry-After: the line cannot take the request now; ask again in `seconds`.
ApiAnswer busyAnswer(const QString& message, int seconds);

}  // namespace nocta

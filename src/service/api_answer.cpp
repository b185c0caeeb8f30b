/*
 * Builds the API's answers in layers: a JSON object becomes an answer, an error wraps a message in
 * one, and a busy answer adds a header.
 */
#include "service/api_answer.h"

#include <QJsonDocument>

#include <algorithm>

namespace nocta {

ApiAnswer jsonAnswer(const QJsonObject& body, int status) {
    ApiAnswer out;
    out.status = status;
    out.body = QJsonDocument(body).toJson(QJsonDocument::Compact) + '\n';
    return out;
}

ApiAnswer errorAnswer(int status, const QString& message) {
    return jsonAnswer(QJsonObject{{QStringLiteral("error"), message}}, status);
}

ApiAnswer busyAnswer(const QString& message, int seconds) {
    ApiAnswer out = errorAnswer(503, message);
    // Zero or negative seconds go out as 1.
    out.headers.emplace_back("Retry-After", QByteArray::number(std::max(1, seconds)));
    return out;
}

}  // namespace nocta

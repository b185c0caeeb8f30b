/*
 * Builds the API's JSON answers: the object is written compact with a newline at its end, and an
 * error is an object with the single key "error".
 */
#include "service/api_answer.h"

#include <QJsonDocument>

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

}  // namespace nocta

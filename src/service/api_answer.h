#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace nocta {

// What the API answers: a status, a body and its type. Built on a line's thread, sent from the
// HTTP thread.
struct ApiAnswer {
    int status = 200;
    QByteArray body;
    QByteArray mimeType = "application/json";
};

ApiAnswer jsonAnswer(const QJsonObject& body, int status = 200);
// {"error": "..."} with the status.
ApiAnswer errorAnswer(int status, const QString& message);

}  // namespace nocta

/*
 * Looks a message up through the application's installed translators or in a built-in English one,
 * as a single atomic flag says; the flag starts on the built-in side.
 */
#include "texts/message_text.h"

#include <QCoreApplication>
#include <QTranslator>

#include <atomic>

namespace nocta {

namespace {

std::atomic<bool> panelLanguage{false};

const QTranslator& english() {
    static QTranslator translator;
    static const bool loaded = translator.load(QStringLiteral(":/i18n/nocta_en.qm"));
    if (!loaded) {
        qWarning("nocta: the built-in English texts did not load");
    }
    return translator;
}

}  // namespace

QString messageText(const char* context, const char* source) {
    if (panelLanguage.load(std::memory_order_relaxed)) {
        return QCoreApplication::translate(context, source);
    }
    const QString text = english().translate(context, source);
    // An empty result means no translation was found, so the Russian source is shown.
    return text.isEmpty() ? QString::fromUtf8(source) : text;
}

void messagesInPanelLanguage(bool on) {
    panelLanguage.store(on, std::memory_order_relaxed);
}

}  // namespace nocta

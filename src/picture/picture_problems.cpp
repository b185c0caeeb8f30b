/*
 * Keeps the fixed table of picture problems and answers lookups in it, by enum value for the word
 * and meaning and by word for the way back. The meanings are stored as source text and translated
 * when asked for.
 */
#include "picture/picture_problems.h"

#include "texts/message_text.h"

#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace nocta {

namespace {

constexpr const char* kContext = "nocta::Picture";

// Indexed by the enum's value without a check, so the rows must keep the order of Problem: moved
// has value 4 and is the fifth row. The last field is true for the three problems that need
// another frame.
const std::array<ProblemInfo, 6> kProblems{{
    {Problem::dark, QLatin1String("dark"),
     QT_TRANSLATE_NOOP("nocta::Picture",
                       "кадр почти чёрный: нет света, подсветка не работает или выдержка мала"),
     false},
    {Problem::bright, QLatin1String("bright"),
     QT_TRANSLATE_NOOP("nocta::Picture", "кадр засвечен или упирается в белый"), false},
    {Problem::flat, QLatin1String("flat"),
     QT_TRANSLATE_NOOP("nocta::Picture",
                       "в кадре нет деталей: объектив закрыт, залит или нет сигнала"),
     false},
    {Problem::blurred, QLatin1String("blurred"),
     QT_TRANSLATE_NOOP("nocta::Picture", "резкость много ниже, чем у эталона"), true},
    {Problem::moved, QLatin1String("moved"),
     QT_TRANSLATE_NOOP("nocta::Picture", "кадр не похож на эталон при тех же настройках"), true},
    {Problem::frozen, QLatin1String("frozen"),
     QT_TRANSLATE_NOOP("nocta::Picture",
                       "тот же кадр, что при прошлой проверке: живая камера так не снимает"),
     true},
}};

}  // namespace

std::span<const ProblemInfo> problemTable() {
    return kProblems;
}

const ProblemInfo& problemInfo(Problem problem) {
    return kProblems[static_cast<std::size_t>(problem)];
}

QLatin1String problemWord(Problem problem) {
    return problemInfo(problem).word;
}

// The comparison is case-sensitive: "dark" gives Problem::dark, "Dark" nothing.
std::optional<Problem> problemNamed(QStringView word) {
    const auto it = std::find_if(kProblems.begin(), kProblems.end(),
                                 [word](const ProblemInfo& p) { return word == p.word; });
    if (it == kProblems.end()) {
        return std::nullopt;
    }
    return it->problem;
}

// The table's text is only marked for translation; the lookup happens here, on each call.
QString problemMeaning(Problem problem) {
    return messageText(kContext, problemInfo(problem).meaning);
}

}  // namespace nocta

#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace nocta {

// What can be wrong with a camera's picture. Each problem has one word, the same in the
// service's metrics and JSON, the tool's output and the viewer.
enum class Problem { dark, bright, flat, blurred, moved, frozen };

struct ProblemInfo {
    Problem problem;
    QLatin1String word;
    // What the word means, in the panel's Russian, marked for translation: problemMeaning()
    // gives it in English to the tool and the service.
    const char* meaning;
    // Judged against the baseline or the previous check's frame, not on the frame alone.
    bool comparison;
};

// Every problem, in the order reports list them.
std::span<const ProblemInfo> problemTable();
const ProblemInfo& problemInfo(Problem problem);
QLatin1String problemWord(Problem problem);
// The problem a word names (exactly, in lower case); nothing for any other text.
std::optional<Problem> problemNamed(QStringView word);
// The meaning in English for the tool and the service, in the panel's language in the panel.
QString problemMeaning(Problem problem);

}  // namespace nocta

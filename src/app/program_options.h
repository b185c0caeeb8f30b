#pragma once

#include <QString>

#include <optional>

namespace nocta {

// The panel's own command-line options. Anything else is left to Qt, which takes its own
// (-platform, -style, ...) and ignores the rest.
struct ProgramOptions {
    bool help = false;
    bool version = false;
    QString directory;  // where to run; empty: the working directory as it is
    QString language;   // "ru" or "en" from --language; empty: as Nocta.ini says, else Russian
    QString error;      // an option that cannot be read
};

// The languages the panel speaks: "ru" and "en".
bool isPanelLanguage(const QString& language);

ProgramOptions readProgramOptions(int argc, const char* const* argv);

// Answers --help, --version and a mistake on standard output or error, before any window system
// is needed (so they work over ssh without a display). The exit status, or nothing when the
// panel is to start.
std::optional<int> answerWithoutWindows(const ProgramOptions& options);

// Makes `directory` the working directory, creating it when missing; a leading "~/" stands for
// the home folder, as a desktop entry cannot expand it. An empty one leaves everything as it is.
// `path` is the folder meant, for a message when it cannot be made or entered.
bool enterDirectory(const QString& directory, QString& path);

}  // namespace nocta

#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace nocta {

// The camera's commands written as words, as the command-line tool takes them and the line
// service's API passes them on: one parser for both.

struct CommandPair {
    std::uint8_t code = 0;
    std::uint8_t param = 0;
};

// "CODE PARAM" (decimal or 0x hexadecimal), or a named command with its value: "exposure 5",
// "gamma 0,7", "freeze". Commands that carry no value of their own send parameter 0, as the
// panel does right after a settings readback. On a mistake returns nothing and says why.
std::optional<CommandPair> parseCommand(const QStringList& words, QString& error);

// A whole number within [low, high], written in decimal.
std::optional<int> readNumber(const QString& text, int low, int high);

// Whether `name` is one of the named commands (they also work without "send").
bool isNamedCommand(const QString& name);

// The named commands as --help lists them.
QString namedCommandsHelp();

}  // namespace nocta

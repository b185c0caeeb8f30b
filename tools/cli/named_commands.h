#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace nocta::cli {

struct CommandPair {
    std::uint8_t code = 0;
    std::uint8_t param = 0;
};

// "CODE PARAM" (decimal or 0x hexadecimal), or a named command with its value: "exposure 5",
// "gamma 0,7", "freeze". Commands that carry no value of their own send parameter 0, as the
// panel does right after a settings readback. On a mistake returns nothing and says why.
std::optional<CommandPair> parseCommand(const QStringList& words, QString& error);

// Whether `name` is one of the named commands (they also work without "send").
bool isNamedCommand(const QString& name);

// The named commands as --help lists them.
QString namedCommandsHelp();

}  // namespace nocta::cli

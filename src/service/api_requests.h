#pragma once

#include "protocol/settings_profile.h"
#include "service/api_answer.h"
#include "service/line_worker.h"
#include "session/profile_apply.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace nocta {

// The largest request body taken.
inline constexpr qsizetype kMaxBodyBytes = 1 << 20;

// Bodies read on the HTTP thread, before anything is queued for a line: a refused one is answered
// 400 with the key named, and nothing goes to a camera.
struct CommandBody {
    std::uint8_t code = 0;
    std::uint8_t param = 0;
    QString words;  // as asked, for the answer
};
std::variant<std::monostate, ApiAnswer> readEmptyBody(const QByteArray& body);
std::variant<SettingsProfile, ApiAnswer> readSettingsBody(const QByteArray& body);
std::variant<CommandBody, ApiAnswer> readCommandBody(const QByteArray& body);

// The requests' work on the line's thread.
using JobRun = std::function<ApiAnswer(LineWorker&)>;
JobRun readbackJob(int address);
// `who`: the token's name the journal records the change under.
JobRun settingsJob(int address, SettingsProfile settings, QString who);
// A command goes to the camera it names every time, in a transaction of its own: the panel's
// rule that a pair equal to the last is not sent again is the panel's.
JobRun commandJob(int address, CommandBody command, QString who);
enum class FrameFormat { Png, Bmp };

// A change of settings as the journal keeps it, for a request and for the profile's restores
// alike: the settings asked (`after`) and what the camera held of them by its last readback
// (`before`).
JournalEntry settingsChange(int address, const QString& who, const QString& what,
                            const SettingsProfile& asked, const std::optional<CameraStatus>& known);
// Why settings sent are not known to be applied: the commands did not go out, or the camera did
// not answer the readback after them. Nothing when the readback came.
std::optional<QString> notApplied(const ProfileApplyResult& result);
// `abandoned`: the client has gone; the download ends at the end of its block.
JobRun frameJob(int address, FrameFormat format, std::function<bool()> abandoned);

}  // namespace nocta

// Enforce=yes: a line's cameras kept on its profile. A camera off it on two polls in a row gets
// the differing settings again; one back after a silence (a power cut) the whole profile; one
// silent at the line's speed is looked for at its power-up speed and moved back first. A
// person's change is left alone for a while, a camera is restored at most once per
// EnforceSeconds, and one that refuses a value is not asked again until its settings change.
#include "config/profile_json.h"
#include "config/settings_json.h"
#include "service/api_requests.h"
#include "service/line_worker.h"
#include "session/camera_reply.h"
#include "session/profile_apply.h"

namespace nocta {

namespace {

// The speed a camera comes back at after a power cut.
constexpr std::int32_t kPowerUpSpeed = 9600;

// The profile's settings that the camera holds otherwise, alone.
SettingsProfile differing(const SettingsProfile& profile,
                          const std::vector<SettingDifference>& differences) {
    const QJsonObject all = profileSettingsJson(profile);
    QJsonObject only;
    for (const SettingDifference& d : differences) {
        only.insert(d.name, all.value(d.name));
    }
    SettingsProfile out;
    for (const SettingInfo& info : settingTable()) {
        if (only.contains(info.name)) {
            if (const auto v = profileValue(info, profile)) {
                setProfileValue(info, out, *v);
            }
        }
    }
    return out;
}

}  // namespace

void LineWorker::holdChange(int address) {
    enforcing_[address].heldUntil = Clock::now() + std::chrono::seconds(config_.enforceHoldSeconds);
}

void LineWorker::enforceAfterPoll(int address, const std::optional<CameraStatus>& before) {
    const auto now = Clock::now();
    Enforcing& e = enforcing_[address];
    const auto after = cameraStatus(address);
    if (!after || !after->up) {
        e.offPolls = 0;
        if (before && before->lastReplyMs > 0) {
            e.cameBack = true;  // it answered once: its next answer may be after a power-up
        }
        if (speed_ != kPowerUpSpeed &&
            (!e.lastLook || now - *e.lastLook >= std::chrono::seconds(config_.enforceSeconds))) {
            e.lastLook = now;
            if (lookAtPowerUpSpeed(address)) {
                // Found at its power-up speed, it lost its power and with it any change a
                // person made: nothing of theirs is left to leave alone.
                e.cameBack = true;
                e.heldUntil = {};
            } else {
                return;
            }
        } else {
            return;
        }
    }
    if (now < e.heldUntil) {
        return;  // a person changed it: left as it is for the hold time
    }
    if (e.lastRestore && now - *e.lastRestore < std::chrono::seconds(config_.enforceSeconds)) {
        return;
    }
    const auto status = cameraStatus(address);
    if (!status || !status->up || !status->settings) {
        return;
    }
    if (std::exchange(e.cameBack, false)) {
        restoreProfile(address, *config_.profile, QStringLiteral("restore after power-up"));
        return;
    }
    if (status->differences.empty()) {
        e.offPolls = 0;
        e.refusedAt.reset();
        return;
    }
    if (e.refusedAt && *e.refusedAt == *status->settings) {
        return;  // it refused these values before, and nothing has changed since
    }
    if (++e.offPolls >= 2) {
        restoreProfile(address, differing(*config_.profile, status->differences),
                       QStringLiteral("restore"));
    }
}

void LineWorker::restoreProfile(int address, const SettingsProfile& profile, const QString& what) {
    Enforcing& e = enforcing_[address];
    e.lastRestore = Clock::now();
    e.offPolls = 0;
    const auto known = cameraStatus(address);
    const ProfileApplyResult result = applyProfile(*session_, profile, addressing(address));
    recordReadback(address, result.readback, "readback", std::nullopt);  // journaled below
    JournalEntry j = settingsChange(address, QStringLiteral("service"), what, profile, known);
    QString outcome;
    if (const auto failed = notApplied(result)) {
        outcome = QStringLiteral("failed");
        j.result = *failed;
    } else if (!result.differences.empty()) {
        QStringList refused;
        for (const SettingDifference& d : result.differences) {
            refused << QStringLiteral("%1 (wanted %2, found %3)").arg(d.name, d.wanted, d.found);
        }
        outcome = QStringLiteral("refused");
        j.result = QStringLiteral("not taken: ") + refused.join(QStringLiteral(", "));
        e.refusedAt = result.readback.settings;
    } else {
        outcome = QStringLiteral("ok");
        j.result = QStringLiteral("ok");
        e.refusedAt.reset();
    }
    const QStringList unconfirmed = unconfirmedSettings(profile);
    if (!unconfirmed.isEmpty()) {
        j.detail.insert(QStringLiteral("unconfirmed"), QJsonArray::fromStringList(unconfirmed));
    }
    record(j);
    say(QStringLiteral("camera %1: %2: %3").arg(address).arg(what, j.result));
    auto status = cameraStatus(address);
    if (status) {
        status->restores[outcome.toStdString()] += 1;
        board_.setCamera(*status);
    }
}

bool LineWorker::lookAtPowerUpSpeed(int address) {
    TSerialLink* link = session_->link();
    if (link == nullptr || link->speedFixed()) {
        return false;  // a raw TCP server's line stays at its own speed
    }
    const std::int32_t lineSpeed = speed_;
    link->SetBaudRate(kPowerUpSpeed);
    const ReadbackResult r = session_->readSettings(addressing(address));
    const bool found = r.settings && isCameraReply(*session_, r);
    if (!found) {
        link->SetBaudRate(lineSpeed);
        return false;
    }
    // Back to the line's speed the way set-speed takes a camera there, then seen there.
    const bool told =
        session_->changeSpeed(session_->begin(), kPowerUpSpeed, lineSpeed, addressing(address));
    const ReadbackResult there = session_->readSettings(addressing(address));
    // What the power cut took is the camera's change, journaled before any restore undoes it.
    recordReadback(address, there, "readback", QStringLiteral("camera"));
    const bool moved = told && there.settings && isCameraReply(*session_, there);
    JournalEntry j;
    j.address = address;
    j.who = QStringLiteral("service");
    j.what = QStringLiteral("camera speed");
    j.before = kPowerUpSpeed;
    j.after = lineSpeed;
    j.result = moved ? QStringLiteral("ok")
                     : QStringLiteral("found at %1 baud, not at %2 after the change")
                           .arg(kPowerUpSpeed)
                           .arg(lineSpeed);
    record(j);
    say(QStringLiteral("camera %1 answered at %2 baud, its power-up speed: %3")
            .arg(address)
            .arg(kPowerUpSpeed)
            .arg(moved ? QStringLiteral("moved back to %1 baud").arg(lineSpeed)
                       : QStringLiteral("it did not follow to %1 baud").arg(lineSpeed)));
    if (!moved) {
        link->SetBaudRate(lineSpeed);
    }
    return moved;
}

}  // namespace nocta

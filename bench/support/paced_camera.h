#pragma once

// The virtual camera a benchmark measures against: at the bench's speed, its bytes leaving at
// the line's own rate (or, unpaced, as fast as the pseudo-terminal takes them), with the faults
// the bench asks for, behind a link in a fresh directory of its own.
#include "support/camera_rig.h"

#include <QByteArray>
#include <QString>

namespace nocta::bench {

class PacedCamera {
public:
    enum class Pacing { Line, None };
    explicit PacedCamera(int baud, camsim::FaultPlan faults = {}, Pacing pacing = Pacing::Line);

    // The camera behind device(), with `config` besides its speed (an address, cameras beside it
    // on the bus). Says on stderr why it could not start.
    bool start(camsim::CameraConfig config = {});
    // The camera as COM1 for the program's windows: Nocta.ini sets the port up at the camera's
    // speed with RS-485 off, and the directory becomes the working directory (the frame files
    // go there). Says on stderr why it could not start.
    bool startForPanel();

    // Where the camera's log lines go, from the next start on; they come on its thread.
    void setLog(camsim::VirtualCamera::LogSink log) { log_ = std::move(log); }

    camsim::CameraHost& camera() { return rig_.camera(); }
    const QString& device() const { return rig_.device(); }
    int baud() const { return baud_; }

private:
    camsim::CameraConfig config(camsim::CameraConfig base) const;

    int baud_;
    camsim::FaultPlan faults_;
    camsim::VirtualCamera::LogSink log_;
    test::CameraRig rig_;
};

}  // namespace nocta::bench

/*
 * Runs the camera rig at one fixed speed, which goes into both the camera's configuration and the
 * panel's Nocta.ini so that the two agree.
 */
#include "support/paced_camera.h"

#include <cstdio>
#include <utility>

namespace nocta::bench {

PacedCamera::PacedCamera(int baud, camsim::FaultPlan faults, Pacing pacing)
    : baud_(baud), faults_(std::move(faults)) {
    // The pacing argument overrides whatever pace the given fault plan carried.
    faults_.pace = pacing == Pacing::Line;
}

camsim::CameraConfig PacedCamera::config(camsim::CameraConfig base) const {
    base.baud = baud_;
    return base;
}

bool PacedCamera::start(camsim::CameraConfig config) {
    if (!rig_.startCamera(this->config(std::move(config)), faults_, log_)) {
        std::fprintf(stderr, "cannot start the virtual camera: %s\n", rig_.error().c_str());
        return false;
    }
    return true;
}

bool PacedCamera::startForPanel() {
    return rig_.start("[Setup]\nPort=COM1\nSpeed=" + QByteArray::number(baud_) + "\nRS485=0\n",
                      config({}), faults_, log_);
}

}  // namespace nocta::bench

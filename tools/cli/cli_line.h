#pragma once

#include "cli_options.h"
#include "link/port_names.h"
#include "protocol/framing.h"
#include "session/line_session.h"

namespace nocta {
class PortRouter;
}

namespace nocta::cli {

// The session the panel uses, on the port the options name. Opening says plainly why a port
// cannot be had; the replies of a readback are judged here for every command that reads one.
class CliLine {
public:
    explicit CliLine(const LineOptions& options);
    ~CliLine();
    CliLine(const CliLine&) = delete;
    CliLine& operator=(const CliLine&) = delete;

    // Opens the port at the options' speed. kOk, or the exit code after saying why not.
    int open();
    // Why the last open() failed, as it said it: "port /dev/ttyUSB0 not found".
    const QString& openProblem() const { return openProblem_; }

    LineSession& session() { return session_; }
    Addressing addressing() const;
    // "COM1 (/dev/ttyUSB0)", or the device alone.
    QString portText() const;
    // The device the port opens: --device as given, or what the port name stands for.
    QString device() const;
    // "at 9600 baud" or "at address 5, 9600 baud", for messages about the camera.
    QString cameraText(std::int32_t speed) const;

    // A settings readback, judged: a reply whose values no camera sends gives no settings
    // (explainMissingReply then says which value).
    ReadbackResult readSettings();
    // Opens the port and reads the settings once, judged; on failure nothing, with the exit
    // code in `code` after saying why.
    std::optional<CameraSettings> openAndRead(int& code);

    // After a readback or a transaction's read: kOk when the link still stands, else the code
    // for a port that went away, with a message.
    int portStillOpen();
    // The exit code a readback that gave no settings deserves, after saying what came back.
    int explainMissingReply(std::int32_t speed);

private:
    int explainOpenFailure();
    void openFailed(const QString& text);
    int explainNetworkFailure();

    LineOptions options_;
    PortNames names_;
    QString portName_;
    QString openProblem_;
    PortRouter* driver_ = nullptr;  // owned by the session's link
    LineSession session_;
};

// Prints "nocta-cli: " and the text to standard error.
void complain(const QString& text);

}  // namespace nocta::cli

#pragma once

// The program's windows and real serial driver against the virtual camera on a pseudo-terminal.
#include "link/port_router.h"
#include "link/qt_serial_driver.h"
#include "link/traffic_tap.h"
#include "support/app_fixture.h"
#include "support/camera_rig.h"
#include "support/frame_rows.h"
#include "support/wait.h"
#include "traffic/traffic_log.h"
#include "wire/timed_driver.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace nocta::test {

using Bytes = std::vector<std::uint8_t>;

class WireTest : public ::testing::Test {
protected:
    void TearDown() override {
        app_.stop();
        cameras_.clear();
    }

    // A camera whose link is <dir>/<name>; COM1 unless told otherwise.
    camsim::CameraHost& startCamera(const QString& name = QStringLiteral("COM1"),
                                    camsim::CameraConfig config = {},
                                    camsim::FaultPlan faults = {}) {
        config.strict = strictCameras_;
        std::string error;
        auto host = startCameraAt(devicePath(name), std::move(config), std::move(faults), error);
        EXPECT_TRUE(error.empty()) << error;
        cameras_.push_back(JudgedCamera(host.release()));
        return *cameras_.back();
    }

    // Nocta.ini mapping COM1..COM8 into the test's directory, then the program's windows.
    void startPanel(const QByteArray& setup = "Port=COM1\nSpeed=9600\nRS485=0\n") {
        QFile ini(app_.iniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        QByteArray ports = "[Ports]\n";
        for (int n = 1; n <= 8; ++n) {
            const QString name = QStringLiteral("COM%1").arg(n);
            const auto mapped = ports_.find(name);
            ports += name.toUtf8() + "=" +
                     (mapped != ports_.end() ? mapped->second : devicePath(name)).toUtf8() + "\n";
        }
        ini.write(ports + "[Setup]\n" + setup);
        ini.close();
        app_.start([this](PortNameSource names) {
            return std::make_unique<TSerialLink>(std::make_unique<TimedDriver>(
                std::make_unique<PortRouter>(std::move(names)), writes_));
        });
    }

    // Nocta.ini naming COM1 alone, then the program's windows with the link tapped by `log`, as
    // the program runs it.
    void startLogged(TrafficLog& log) {
        QFile ini(app_.iniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Ports]\nCOM1=" + devicePath("COM1").toUtf8() +
                  "\n[Setup]\nPort=COM1\nSpeed=9600\nRS485=0\n");
        ini.close();
        app_.start(
            [this, &log](PortNameSource names) {
                return std::make_unique<TSerialLink>(std::make_unique<TrafficTap>(
                    std::make_unique<TimedDriver>(
                        std::make_unique<QtSerialDriver>(std::move(names)), writes_),
                    log));
            },
            &log);
    }

    // The port box's tooltip, as a hover over the box asks for it.
    QString portBoxTooltip() {
        auto* box = app_.control<QComboBox>("ComboBox1");
        QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(box, &help);
        return box->toolTip();
    }

    // Starts the panel and waits for the first readback to finish.
    void startConnected(const QByteArray& setup = "Port=COM1\nSpeed=9600\nRS485=0\n") {
        startPanel(setup);
        ASSERT_TRUE(waitUntil([this] { return outTimer()->isActive(); }))
            << "no readback: " << statusText().toStdString();
    }

    // The camera behind a port name: a link of its own in each test directory (the serial port's
    // lock file is named after the pty the link leads to).
    QString devicePath(const QString& portName) const {
        const QString dir = app_.path(QString());
        return app_.path(QFileInfo(dir).fileName() + QLatin1Char('-') + portName);
    }

    TForm1& main() { return app_.main(); }
    QTimer* outTimer() { return main().findChild<QTimer*>("OutTimer"); }
    QLabel* status() { return app_.control<QLabel>("COMLabel"); }
    QString statusText() { return status()->text(); }
    QColor statusColour() { return status()->palette().color(QPalette::WindowText); }

    // The bytes the panel wrote, from the `from`-th on.
    Bytes written(std::size_t from = 0) const {
        Bytes out;
        for (std::size_t i = from; i < writes_.size(); ++i) {
            out.push_back(writes_[i].byte);
        }
        return out;
    }
    // Bytes the camera read, in order.
    static Bytes received(const camsim::CameraHost& camera) {
        Bytes out;
        for (const auto& r : camera.received()) {
            out.push_back(r.value);
        }
        return out;
    }

    // The operator picks an item of a drop-down list.
    void choose(const char* box, const QString& item) {
        auto* combo = app_.control<QComboBox>(box);
        const int index = combo->findText(item);
        ASSERT_GE(index, 0);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Pumps events for `ms` milliseconds: for "nothing more happens" checks only.
    static void pump(int ms) {
        waitUntil([] { return false; }, ms);
    }

    std::vector<TimedWrite> writes_;
    // Port names that lead elsewhere than into the test's directory (a serial server).
    std::map<QString, QString> ports_;
    AppFixture app_;
    // Whether the cameras judge the pauses they see (see below). A serial server between panel
    // and camera may pass two paced bytes on together when it is held up: the pauses are then
    // checked where they are made, by the writes' own times.
    bool strictCameras_ = true;
    // Every camera judges strictly, and what it held against the panel fails the test when the
    // camera goes, at the end of the test or when a test clears them between its cases.
    struct Verdict {
        void operator()(camsim::CameraHost* camera) const {
            for (const auto& v : camera->violations()) {
                ADD_FAILURE() << "the camera at " << camera->linkPath() << " saw: " << v.what;
            }
            delete camera;
        }
    };
    using JudgedCamera = std::unique_ptr<camsim::CameraHost, Verdict>;
    std::vector<JudgedCamera> cameras_;
};

// Answers every modal box that comes up while it lives, counting them.
class BoxAnswerer {
public:
    BoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                details.push_back(box->informativeText());
                box->accept();
            }
        });
        timer_.start(20);
    }
    std::vector<QString> texts;
    std::vector<QString> details;

private:
    QTimer timer_;
};

}  // namespace nocta::test

// The session's hold on the line is let go on every way out of a transaction, the early ones
// too: otherwise every later transaction would be refused for the rest of the program.
#include "link/fake_port_driver.h"
#include "session/bus_scan.h"
#include "session/frame_download.h"
#include "session/line_loopback.h"
#include "session/line_session.h"
#include "session/profile_apply.h"
#include "session/speed_probe.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace nocta {
namespace {

TEST(LineHold, EveryWayOutOfATransactionLetsTheLineGo) {
    struct Case {
        const char* what;
        bool open;  // whether the port is open when the transaction starts
        std::function<void(LineSession&)> run;
    };
    const std::vector<std::int32_t> speeds{9600, 115200};
    ScanHooks stopScan;
    stopScan.stopRequested = [] { return true; };
    ProbeHooks stopProbe;
    stopProbe.stopRequested = [] { return true; };
    const SettingsProfile profile;
    const Case cases[] = {
        {"readback, port closed", false, [](LineSession& s) { s.readSettings({}); }},
        {"speed change, port closed", false,
         [](LineSession& s) { s.changeSpeed(s.begin(), 9600, 115200, {}); }},
        {"line test, port closed", false, [](LineSession& s) { runLoopbackTest(s, {}); }},
        {"bus scan, port closed", false,
         [](LineSession& s) {
             runBusScan(s, {0, 3, 30}, {});
         }},
        {"bus scan, stopped at once", true,
         [&](LineSession& s) {
             runBusScan(s, {0, 3, 30}, stopScan);
         }},
        {"speed probe, port closed", false, [&](LineSession& s) { probeSpeed(s, speeds, {}, {}); }},
        {"speed probe, stopped at once", true,
         [&](LineSession& s) { probeSpeed(s, speeds, {}, stopProbe); }},
        {"profile, port closed", false, [&](LineSession& s) { applyProfile(s, profile, {}); }},
        {"frame, port closed", false, [](LineSession& s) { runFrameDownload(s, {}, {}, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::FakePort port;
        LineSession session([&port] { return std::make_unique<TSerialLink>(port.driver()); });
        if (c.open) {
            ASSERT_TRUE(session.openPort(QStringLiteral("COM1"), 9600));
        }
        c.run(session);
        EXPECT_FALSE(session.transactionRunning());
        EXPECT_TRUE(session.begin()) << "the next transaction may start";
    }
}

}  // namespace
}  // namespace nocta

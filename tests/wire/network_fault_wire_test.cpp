// Network ports under faults: servers that flood, break the Telnet protocol, stop, pack bytes
// or hang up while the line is idle; a name whose first address swallows the connection; and
// what the real ser2net made of the line settings and the purges.
#include "link/network_driver.h"
#include "link/qt_serial_driver.h"
#include "link/serial_link.h"
#include "protocol/command_codes.h"
#include "session/line_session.h"
#include "support/camera_rig.h"
#include "support/scripted_server.h"
#include "support/ser2net_server.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>

#include <array>
#include <memory>

namespace nocta::test {
namespace {

constexpr qint64 kCap = NetworkPortDriver::kReadBufferBytes;

QByteArray bytes(std::initializer_list<int> list) {
    QByteArray out;
    for (const int b : list) {
        out.append(static_cast<char>(b));
    }
    return out;
}

// The server's side of the COM port option: agreed to, nothing more.
const QByteArray kDoComPort = bytes({0xFF, 0xFD, 0x2C});

class NetworkFaults : public ::testing::Test {
protected:
    camsim::CameraHost& startCamera(camsim::CameraConfig config = {},
                                    camsim::FaultPlan faults = {}) {
        EXPECT_TRUE(rig_.startCamera(std::move(config), std::move(faults))) << rig_.error();
        return rig_.camera();
    }

    // A link on a network driver of its own, which the test keeps a look at.
    std::unique_ptr<TSerialLink> networkLink(NetworkPortDriver::HostLookup lookUp = {}) {
        auto driver = std::make_unique<NetworkPortDriver>(std::move(lookUp));
        driver_ = driver.get();
        return std::make_unique<TSerialLink>(std::move(driver));
    }

    static void open(TSerialLink& link, const QString& port, std::int32_t speed = 9600) {
        link.SetPort(port);
        link.SetBaudRate(speed);
        link.Open();
    }

    CameraRig rig_;
    Ser2netServer server_;
    NetworkPortDriver* driver_ = nullptr;
};

// A server that never stops sending while nobody reads holds no more than a serial port's
// buffer here: the connection's flow control holds the rest back at the server.
TEST_F(NetworkFaults, FloodFromAnIdleServerIsHeldToTheCap) {
    struct Case {
        const char* name;
        const char* scheme;
        QByteArray greeting;
    };
    const Case cases[] = {{"raw TCP", "tcp", {}}, {"RFC 2217", "rfc2217", kDoComPort}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer flood([&c](ScriptedServer::Peer& peer) {
            peer.send(c.greeting);
            const QByteArray chunk(64 * 1024, 'A');
            while (peer.send(chunk)) {
            }
        });
        ASSERT_TRUE(flood.listening());
        auto link = networkLink();
        open(*link, flood.url(c.scheme));
        ASSERT_TRUE(link->active()) << link->openFailure().toStdString();
        // The panel sits idle with its event loop running; a driver that takes in all it is
        // sent has 64 MB within a fraction of a second on the loopback. (While the open waits
        // for the server's answers it reads on, dropping what is past the cap.)
        const qint64 atOpen = flood.sent();
        EXPECT_FALSE(waitUntil([&] { return flood.sent() - atOpen > 64 * 1024 * 1024; }, 1500))
            << flood.sent() - atOpen << " bytes went in";
        // The socket's buffer, and what the open's own waits took in and kept.
        EXPECT_LE(driver_->heldBytes(), 2 * kCap);
        // A request's purge takes in what is waiting, and waits for the server's confirmation
        // while the flood goes on.
        const std::uint8_t request = cmd::reqReadSettings;
        link->PurgeSend(&request, false, 1);
        EXPECT_LE(driver_->heldBytes(), 2 * kCap);
        std::array<std::uint8_t, 9> reply{};
        link->Receive(reply.data(), 9);
        EXPECT_EQ(link->status(), lsOK) << "the flood is still there to be read";
        EXPECT_LE(driver_->heldBytes(), 2 * kCap);
    }
}

// FF FD 2C (do COM-PORT), FF FA 2C 65 (a subnegotiation) and then 'A' for ever: no end of the
// subnegotiation ever comes. The open gives up on such a server instead of gathering it.
TEST_F(NetworkFaults, EndlessSubnegotiationIsNoRfc2217Server) {
    ScriptedServer endless([](ScriptedServer::Peer& peer) {
        peer.send(kDoComPort + bytes({0xFF, 0xFA, 0x2C, 0x65}));
        const QByteArray chunk(4096, 'A');
        while (peer.send(chunk)) {
        }
    });
    ASSERT_TRUE(endless.listening());
    auto link = networkLink();
    open(*link, endless.url("rfc2217"));
    EXPECT_FALSE(link->active());
    EXPECT_EQ(driver_->failure(), NetworkPortDriver::Failure::NoRfc2217);
    EXPECT_TRUE(link->openFailure().contains("subnegotiation"))
        << link->openFailure().toStdString();
    EXPECT_EQ(driver_->heldBytes(), 0);
}

// A server that agrees to the negotiation and then turns the client away, as ser2net does with
// a port another client holds: the reason is its words, however soon after the agreement the
// connection ends.
TEST_F(NetworkFaults, AServerThatTurnsTheClientAwayAfterTheNegotiationIsInUse) {
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
        // It reads nothing of the client's: the close that follows its words is a reset.
        ScriptedServer busy([](ScriptedServer::Peer& peer) {
            peer.hold(50);
            peer.send(kDoComPort + "\r\nPort already in use\r\n");
        });
        ASSERT_TRUE(busy.listening());
        auto link = networkLink();
        open(*link, busy.url("rfc2217"));
        EXPECT_FALSE(link->active());
        EXPECT_EQ(driver_->failure(), NetworkPortDriver::Failure::InUse)
            << link->openFailure().toStdString();
        EXPECT_TRUE(link->openFailure().contains("in use by another client"))
            << link->openFailure().toStdString();
    }
}

// A name that stands for two addresses, the first of which swallows the connection without a
// word (a listener whose queue is full drops every new SYN): the second is still tried in time.
TEST_F(NetworkFaults, BlackHoledFirstAddressLeavesTimeForTheNext) {
    startCamera();
    ASSERT_TRUE(server_.start(rig_.device(), Ser2netServer::RawTcp))
        << server_.error().toStdString();
    const int hole = ::socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_GE(hole, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = htons(server_.port());
    if (::bind(hole, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(hole);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ASSERT_EQ(::listen(hole, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 3; ++i) {
        const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        queued.push_back(fd);
    }
    auto link = networkLink([](const QString&, const QDeadlineTimer&) {
        QHostInfo info;
        info.setAddresses({QHostAddress(QHostAddress::LocalHostIPv6), QHostAddress::LocalHost});
        return std::optional<QHostInfo>(info);
    });
    open(*link, QStringLiteral("tcp://camserver:%1").arg(server_.port()));
    EXPECT_TRUE(link->active()) << link->openFailure().toStdString();
    for (const int fd : queued) {
        ::close(fd);
    }
    ::close(hole);
}

// A server that takes connections but says nothing (a stopped ser2net: the system still
// accepts for it) is told from one that answers in another tongue.
TEST_F(NetworkFaults, StoppedServerDoesNotAnswer) {
    startCamera();
    ASSERT_TRUE(server_.start(rig_.device())) << server_.error().toStdString();
    server_.pause(true);
    auto link = networkLink();
    open(*link, server_.url());
    server_.pause(false);
    EXPECT_FALSE(link->active());
    EXPECT_EQ(driver_->failure(), NetworkPortDriver::Failure::NoAnswer);
    EXPECT_TRUE(link->openFailure().contains("the server does not answer"))
        << link->openFailure().toStdString();
}

// A reply the last read left half taken is old once the next request purges, whether the server
// confirms its purges (ser2net) or not (the driver then drops what it holds on its own).
TEST_F(NetworkFaults, PurgeDropsDataPendingInTheCodec) {
    const auto check = [this](const QString& port, int firstValue) {
        LineSession session([this] { return networkLink(); });
        ASSERT_TRUE(session.openPort(port, 9600));
        TSerialLink& link = *session.link();
        session.writer().SendRequestHeader(cmd::reqReadSettings, cmd::reqParam, {});
        ASSERT_TRUE(waitUntil([&] { return driver_->heldBytes() > cmd::settingsReplySize; }));
        // The read takes the whole reply in and four bytes of it out; the rest waits, decoded.
        std::array<std::uint8_t, 4> head{};
        link.Receive(head.data(), 4);
        ASSERT_EQ(link.status(), lsOK);
        ASSERT_EQ(driver_->heldBytes(), cmd::settingsReplySize - 4);
        session.writer().SendRequestHeader(cmd::reqReadSettings, cmd::reqParam, {});
        link.Receive(session.RxBuf.data(), cmd::settingsReplySize);
        EXPECT_EQ(link.status(), lsOK);
        EXPECT_EQ(session.RxBuf[0], cmd::settingsMarker);
        if (firstValue >= 0) {
            EXPECT_EQ(session.RxBuf[1], firstValue) << "the second reply's";
        }
    };
    {
        SCOPED_TRACE("ser2net, which confirms purges");
        startCamera();
        ASSERT_TRUE(server_.start(rig_.device())) << server_.error().toStdString();
        check(server_.url(), -1);
    }
    {
        SCOPED_TRACE("a server that does not confirm purges");
        // Answers each request with a reply of its own: FF (doubled, as Telnet sends it), then
        // the reply's number eight times.
        ScriptedServer quiet([](ScriptedServer::Peer& peer) {
            peer.send(kDoComPort);
            int replies = 0;
            while (!peer.ending()) {
                if (peer.receive(20).contains(static_cast<char>(cmd::reqReadSettings))) {
                    ++replies;
                    peer.send(QByteArray(2, static_cast<char>(cmd::settingsMarker)) +
                              QByteArray(8, static_cast<char>(replies)));
                }
            }
        });
        check(quiet.url("rfc2217"), 2);
    }
}

// The line settings as the server applied them to its device, in its own answers: 8 data bits,
// no parity, one stop bit, whatever the server was set up with. (A pseudo-terminal keeps no
// parity or data size of its own to look at: Linux makes every pty 8 bits without parity.)
TEST_F(NetworkFaults, ServerAppliesTheLineSettingsAsked) {
    auto& camera = startCamera();
    server_.setLineFormat("o72");
    ASSERT_TRUE(server_.start(rig_.device(), Ser2netServer::Rfc2217, false, 4800))
        << server_.error().toStdString();
    LineSession session([this] { return networkLink(); });
    ASSERT_TRUE(session.openPort(server_.url(), 9600));
    // The answers come in behind the speed's; the readback's read takes them in.
    ASSERT_TRUE(session.readSettings({}).settings.has_value());
    const NetworkPortDriver::LineAnswers& line = driver_->serverLine();
    EXPECT_EQ(line.dataSize, std::optional<std::uint8_t>(8));
    EXPECT_EQ(line.parity, std::optional<std::uint8_t>(1)) << "1 is no parity";
    EXPECT_EQ(line.stopSize, std::optional<std::uint8_t>(1));
    EXPECT_EQ(camera.lineBaud(), 9600);
    // The stop size is the one setting the pty keeps.
    const int fd = ::open(camera.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios settings{};
    EXPECT_EQ(::tcgetattr(fd, &settings), 0);
    ::close(fd);
    EXPECT_EQ(settings.c_cflag & CSTOPB, 0u) << "two stop bits on the line";
}

// The port goes away while no exchange runs: the link hears of it from the event loop, is
// closed by then, and says why.
TEST_F(NetworkFaults, PortLostWhileIdleIsToldAtOnce) {
    struct Case {
        const char* name;
        Ser2netServer::Protocol protocol;
        bool local;
        const char* why;
    };
    const Case cases[] = {
        {"RFC 2217 server stops", Ser2netServer::Rfc2217, false, "closed the connection"},
        {"raw TCP server stops", Ser2netServer::RawTcp, false, "closed the connection"},
        {"local adapter unplugged", Ser2netServer::Rfc2217, true, "went away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startCamera();
        std::unique_ptr<TSerialLink> link;
        QString port = rig_.device();
        if (c.local) {
            link = std::make_unique<TSerialLink>(std::make_unique<QtSerialDriver>());
        } else {
            ASSERT_TRUE(server_.start(rig_.device(), c.protocol)) << server_.error().toStdString();
            link = networkLink();
            port = server_.url();
        }
        int told = 0;
        QString why;
        link->setOnLost([&](TSerialLink& sender, const QString& reason) {
            EXPECT_FALSE(sender.active()) << "closed before the listener hears of it";
            ++told;
            why = reason;
        });
        open(*link, port);
        ASSERT_TRUE(link->active()) << link->openFailure().toStdString();
        if (c.local) {
            rig_.stopCamera();
        } else {
            server_.stop();
        }
        EXPECT_TRUE(waitUntil([&] { return told > 0; })) << "not told while idle";
        EXPECT_EQ(told, 1);
        EXPECT_TRUE(why.contains(QLatin1String(c.why))) << why.toStdString();
        EXPECT_FALSE(link->active());
        rig_.stopCamera();
    }
}

// The server goes away during a read whose idle hook runs the event loop (a window kept alive
// through a long wait): the read finds the loss itself, and the link is not closed under it.
TEST_F(NetworkFaults, PortLostDuringAReadThatPumpsIsTheReadsToTell) {
    startCamera();
    ASSERT_TRUE(server_.start(rig_.device())) << server_.error().toStdString();
    auto link = networkLink();
    int told = 0;
    link->setOnLost([&](TSerialLink&, const QString&) { ++told; });
    open(*link, server_.url());
    ASSERT_TRUE(link->active()) << link->openFailure().toStdString();
    int idles = 0;
    const TSerialLink::ReadIdleScope idle(*link, [&] {
        if (++idles == 2) {
            server_.stop();
            // Long enough for the socket's own notice of the hang-up to come round.
            EXPECT_FALSE(waitUntil([&] { return told > 0; }, 500))
                << "told while the read was under way";
        }
        return true;
    });
    // Nothing asked, so nothing comes: the read waits until the connection drops.
    link->SetReadTimeout(5000);
    std::array<std::uint8_t, 9> reply{};
    link->Receive(reply.data(), 9);
    EXPECT_EQ(link->status(), lsReadFailed);
    EXPECT_FALSE(link->active());
    QCoreApplication::processEvents();
    EXPECT_EQ(told, 0) << "the read's caller says it; the link was closed by then";
}

// A server that packs sends a reply in pieces with a pause between them: a network port's read
// waits out the port's gap, wider than a local port's.
TEST_F(NetworkFaults, ReplyPausedByThePackingIsReadWhole) {
    struct Case {
        const char* name;
        const char* suffix;
        int got;
    };
    const Case cases[] = {
        {"the default gap", "", 9},
        {"a gap of 300 ms", "?gap=300", 9},
        {"a gap narrower than the pause", "?gap=40", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer packing([](ScriptedServer::Peer& peer) {
            while (!peer.ending() && peer.receive(20).isEmpty()) {
            }
            peer.send(bytes({0xFF, 1, 2}));
            peer.hold(100);
            peer.send(bytes({3, 4, 5, 6, 7, 8}));
            peer.hold(60'000);
        });
        auto link = networkLink();
        open(*link, packing.url("tcp") + QLatin1String(c.suffix));
        ASSERT_TRUE(link->active()) << link->openFailure().toStdString();
        const std::uint8_t request = cmd::reqReadSettings;
        link->PurgeSend(&request, false, 1);
        std::array<std::uint8_t, 9> reply{};
        link->Receive(reply.data(), 9);
        EXPECT_EQ(link->status(), c.got == 9 ? lsOK : lsShortRead);
        EXPECT_EQ(reply[c.got - 1], c.got == 9 ? 8 : 2);
        link.reset();
    }
}

// A byte that comes just after a whole reply is a straggler of it: the quiet before the next
// exchange counts from the port's last byte, so the straggler is waited for and dropped, not left
// to be read as part of the next reply.
TEST_F(NetworkFaults, ASettleJustAfterAReplyOutlastsALateByte) {
    ScriptedServer late([](ScriptedServer::Peer& peer) {
        while (!peer.ending() && peer.receive(20).isEmpty()) {
        }
        peer.send(bytes({0xFF, 1, 2, 3, 4, 5, 6, 7, 8}));
        peer.hold(40);
        peer.send(bytes({0x3C}));
        peer.hold(60'000);
    });
    auto link = networkLink();
    open(*link, late.url("tcp") + QLatin1String("?gap=20"));
    ASSERT_TRUE(link->active()) << link->openFailure().toStdString();
    const std::uint8_t request = cmd::reqReadSettings;
    link->PurgeSend(&request, false, 1);
    std::array<std::uint8_t, 9> reply{};
    link->Receive(reply.data(), 9);
    ASSERT_EQ(link->status(), lsOK);
    std::vector<std::uint8_t> dropped;
    const Settled how = driver_->settle({100, 2000, 0}, dropped);
    EXPECT_EQ(how.end, Settled::End::Quiet);
    EXPECT_EQ(dropped, std::vector<std::uint8_t>{0x3C});
    EXPECT_GE(how.waitedMs, 100);
}

// The gap a read allows inside a reply follows what the server says it is when asked for its
// SIGNATURE on connecting: the line service's share port passes bytes on unpacked, so its client
// reads as on a local port; any other server, or one that does not say, may pack. A ?gap given
// wins whatever the server says.
TEST_F(NetworkFaults, ReadGapFollowsTheServersSignature) {
    struct Case {
        const char* name;
        QByteArray signature;  // empty: the request is not answered
        const char* suffix;
        int gapMs;
    };
    const Case cases[] = {
        {"the share port", "Nocta share port 1.05", "", PortDriver::kLocalReadGapMs},
        {"the share port with a gap given", "Nocta share port 1.05", "?gap=300", 300},
        {"another server", "ser2net 4.3.11", "", NetworkPort::kDefaultGapMs},
        {"a server that does not say", {}, "", NetworkPort::kDefaultGapMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Agrees to COM-PORT-OPTION and answers the client's subnegotiations: the signature
        // request with `signature`, the line settings as asked.
        ScriptedServer server([&c](ScriptedServer::Peer& peer) {
            peer.send(kDoComPort);
            QByteArray in;
            while (!peer.ending() && !peer.closed()) {
                in += peer.receive(20);
                for (;;) {
                    const qsizetype start = in.indexOf(bytes({0xFF, 0xFA, 0x2C}));
                    const qsizetype end = start < 0 ? -1 : in.indexOf(bytes({0xFF, 0xF0}), start);
                    if (end < 0) {
                        break;
                    }
                    const int code = static_cast<std::uint8_t>(in[start + 3]);
                    const QByteArray value = in.mid(start + 4, end - start - 4);
                    in.remove(0, end + 2);
                    const bool signatureAsked = code == 0 && value.isEmpty();
                    if (signatureAsked && c.signature.isEmpty()) {
                        continue;
                    }
                    peer.send(bytes({0xFF, 0xFA, 0x2C, code + 100}) +
                              (signatureAsked ? c.signature : value) + bytes({0xFF, 0xF0}));
                }
            }
        });
        ASSERT_TRUE(server.listening());
        auto link = networkLink();
        open(*link, server.url("rfc2217") + QLatin1String(c.suffix));
        ASSERT_TRUE(link->active()) << link->openFailure().toStdString();
        EXPECT_EQ(driver_->serverSignature(), QString::fromLatin1(c.signature));
        EXPECT_EQ(link->readGapMs(), c.gapMs);
        link.reset();
    }
}

// The real ser2net answers the request with a signature of its own: its clients keep the gap
// that covers its packing.
TEST_F(NetworkFaults, Ser2netKeepsTheNetworkGap) {
    startCamera();
    ASSERT_TRUE(server_.start(rig_.device())) << server_.error().toStdString();
    auto link = networkLink();
    open(*link, server_.url());
    ASSERT_TRUE(link->active()) << link->openFailure().toStdString();
    EXPECT_FALSE(driver_->serverSignature().startsWith(QLatin1String(kSharePortSignature)))
        << driver_->serverSignature().toStdString();
    EXPECT_EQ(link->readGapMs(), NetworkPort::kDefaultGapMs);
    link->Close();
}

}  // namespace
}  // namespace nocta::test

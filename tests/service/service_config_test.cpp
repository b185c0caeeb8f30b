// noctad.ini: what is taken, and every refusal naming the file, the line and the key.
#include "service/service_config.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nocta {
namespace {

const QByteArray kLine = "[Line gate]\nDevice=/dev/ttyUSB0\n";

// One text exercises what the parser has to put up with: comments after a value, blank lines,
// section and key names in lower case, a relative file name, and an address list with a range and
// a repeat. Lines that leave keys out show the defaults.
TEST(ServiceConfig, ReadsTheExampleWithItsComments) {
    QTemporaryDir dir;
    QFile token(dir.filePath("token"));
    ASSERT_TRUE(token.open(QIODevice::WriteOnly));
    // The newline belongs to the file and not to the token: the hash expected below is that of
    // "s3cret" alone.
    token.write("s3cret\n");
    // Closing writes out what QFile still buffers. The parser opens the file by its name and could
    // otherwise find it empty.
    token.close();
    const QByteArray ini =
        "[Service]\n"
        "Listen=0.0.0.0:8470        ; the HTTP address\n"
        "TokenFile=token   ; bearer token\n"
        "\n"
        "[Line gate]                  ; one section per line\n"
        "Device=rfc2217://127.0.0.1:4001   ; or /dev/ttyUSB0\n"
        "Speed=115200\n"
        "RS485=1\n"
        "Addressed=1\n"
        "Cameras=3,5-7,5\n"
        "PollSeconds=2\n"
        "Share=127.0.0.1:4101       ; the share port\n"
        "ShareQuietMs=500\n"
        "[line yard]\n"
        "device=/dev/ttyUSB1\n"
        "[Line mast]\n"
        "Device=/dev/ttyUSB2\n"
        "Addressed=1\n"
        "Cameras=scan\n"
        "ScanSeconds=600\n";
    // No noctad.ini is written: the text comes from memory, and the path serves to name the file
    // in errors and to find TokenFile=token in the same directory.
    auto parsed = parseServiceConfig(ini, dir.filePath("noctad.ini"));
    // This has to be an ASSERT, because std::get on the other alternative throws. The ConfigError
    // in the message is read only when the assertion fails, so a good parse never reaches that
    // std::get.
    ASSERT_TRUE(std::holds_alternative<ServiceConfig>(parsed))
        << std::get<ConfigError>(parsed).text().toStdString();
    const ServiceConfig& c = std::get<ServiceConfig>(parsed);
    EXPECT_EQ(c.listenAddress, QHostAddress(QStringLiteral("0.0.0.0")));
    EXPECT_EQ(c.listenPort, 8470);
    ASSERT_EQ(c.tokens.size(), 1u);
    EXPECT_EQ(c.tokens[0].name, "token");  // a file that holds only a token
    EXPECT_EQ(c.tokens[0].sha256, QCryptographicHash::hash("s3cret", QCryptographicHash::Sha256));
    // The lines keep the order of their sections in the text, so 0 is gate, 1 is yard and 2 is
    // mast. The size is asserted first since the indexing below is unchecked.
    ASSERT_EQ(c.lines.size(), 3u);
    EXPECT_EQ(c.lines[0].name, "gate");
    EXPECT_EQ(c.lines[0].device, "rfc2217://127.0.0.1:4001");
    EXPECT_EQ(c.lines[0].speed, 115200);
    EXPECT_TRUE(c.lines[0].rs485);
    // From "3,5-7,5": 3 is taken, 5-7 opens to 5, 6 and 7, and the second 5 adds nothing. A
    // repeated address is merged, not refused, and so is polled as one camera.
    EXPECT_EQ(c.lines[0].cameras, (std::vector<std::uint8_t>{3, 5, 6, 7}));
    EXPECT_EQ(c.lines[0].pollSeconds, 2);
    EXPECT_EQ(c.lines[0].shareAddress, QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(c.lines[0].sharePort, 4101);
    EXPECT_EQ(c.lines[0].shareQuietMs, 500);
    // Line yard gives only its Device, so its values are the defaults: no share port, 1000 ms of
    // quiet, a poll every 10 seconds.
    EXPECT_FALSE(c.lines[1].shareAddress);
    EXPECT_EQ(c.lines[1].shareQuietMs, 1000);
    EXPECT_EQ(c.lines[1].name, "yard");
    EXPECT_EQ(c.lines[1].cameras, (std::vector<std::uint8_t>{0}));  // unaddressed: one camera
    EXPECT_EQ(c.lines[1].pollSeconds, 10);
    EXPECT_TRUE(c.lines[2].scan);
    EXPECT_EQ(c.lines[2].scanSeconds, 600);
    EXPECT_EQ(c.lines[0].scanSeconds, 3600);  // hourly unless told
}

// One configuration that must be refused, with the place and the wording expected in the error.
struct Refusal {
    // Also the source of the test's name, so it must stay unique after everything but letters and
    // digits has become an underscore.
    const char* what;
    QByteArray ini;
    // Counted from 1. For a missing key it is the line of the section's header, as there is no
    // line of its own to name; for a clash it is the later of the two places.
    int line;
    // Section and key joined by a slash, spelled as in the text, mistakes included. An error about
    // a section as a whole gives the section alone, a key before any section stands alone, and a
    // broken header gives an empty string.
    const char* key;
    const char* says;  // a piece of the message
};

class ServiceConfigRefusal : public ::testing::TestWithParam<Refusal> {};

// The path need not exist, since only the text passed in is parsed; it has to come back unchanged
// in the error. Both the fields and the assembled text are checked, because the text is what a
// user reads.
TEST_P(ServiceConfigRefusal, NamesFileLineAndKey) {
    const Refusal& r = GetParam();
    auto parsed = parseServiceConfig(r.ini, QStringLiteral("/etc/nocta/noctad.ini"));
    ASSERT_TRUE(std::holds_alternative<ConfigError>(parsed)) << r.what;
    const ConfigError& e = std::get<ConfigError>(parsed);
    EXPECT_EQ(e.file, "/etc/nocta/noctad.ini");
    EXPECT_EQ(e.line, r.line) << e.text().toStdString();
    EXPECT_EQ(e.key, QString::fromUtf8(r.key)) << e.text().toStdString();
    EXPECT_TRUE(e.text().contains(QString::fromUtf8(r.says))) << e.text().toStdString();
    EXPECT_TRUE(e.text().startsWith(r.line > 0
                                        ? QStringLiteral("/etc/nocta/noctad.ini:%1: ").arg(r.line)
                                        : QStringLiteral("/etc/nocta/noctad.ini: ")))
        << e.text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ServiceConfigRefusal,
    ::testing::Values(
        Refusal{"public address, no token", "[Service]\nListen=0.0.0.0:8470\n" + kLine, 2,
                "Service/Listen", "TokenFile"},
        Refusal{"bad listen", "[Service]\n\nListen=localhost\n" + kLine, 3, "Service/Listen",
                "ADDRESS:PORT"},
        Refusal{"missing token file", "[Service]\nTokenFile=/nonexistent/token\n" + kLine, 2,
                "Service/TokenFile", "cannot read"},
        Refusal{"unknown key", "[Service]\nListen=127.0.0.1:1\nLsiten=1\n" + kLine, 3,
                "Service/Lsiten", "unknown key"},
        Refusal{"unknown section", kLine + "[Lines]\nx=1\n", 3, "Lines", "unknown section"},
        Refusal{"no device", "[Line gate]\nSpeed=9600\n", 1, "Line gate/Device", "missing"},
        Refusal{"bad speed", kLine + "Speed=9601\n", 3, "Line gate/Speed", "9601"},
        Refusal{"flag not 0/1", kLine + "RS485=maybe\n", 3, "Line gate/RS485", "neither 0 nor 1"},
        Refusal{"addresses needed", kLine + "Addressed=1\n", 1, "Line gate/Cameras", "missing"},
        Refusal{"address too big", kLine + "Addressed=1\nCameras=3,250-256\n", 4,
                "Line gate/Cameras", "250-256"},
        Refusal{"range backwards", kLine + "Addressed=1\nCameras=9-5\n", 4, "Line gate/Cameras",
                "9-5"},
        Refusal{"cameras unaddressed", kLine + "Cameras=3\n", 3, "Line gate/Cameras",
                "Addressed=0"},
        Refusal{"poll zero", kLine + "PollSeconds=0\n", 3, "Line gate/PollSeconds", "1 to"},
        Refusal{"poll not a number", kLine + "PollSeconds=ten\n", 3, "Line gate/PollSeconds",
                "ten"},
        Refusal{"scan interval on fixed addresses",
                kLine + "Addressed=1\nCameras=3\nScanSeconds=60\n", 5, "Line gate/ScanSeconds",
                "only with Cameras=scan"},
        Refusal{"scan interval zero", kLine + "Addressed=1\nCameras=scan\nScanSeconds=0\n", 5,
                "Line gate/ScanSeconds", "1 to"},
        Refusal{"share not an address", kLine + "Share=4101\n", 3, "Line gate/Share",
                "ADDRESS:PORT"},
        Refusal{"share on port 0", kLine + "Share=127.0.0.1:0\n", 3, "Line gate/Share",
                "127.0.0.1:0"},
        Refusal{"share quiet too short", kLine + "ShareQuietMs=10\n", 3, "Line gate/ShareQuietMs",
                "50 to 60000"},
        Refusal{"missing profile", kLine + "Profile=/nonexistent/night.json\n", 3,
                "Line gate/Profile", "cannot read"},
        Refusal{"two lines of one name", kLine + "[Line Gate]\nDevice=/dev/ttyS0\n", 3, "Line Gate",
                "a second line"},
        Refusal{"unknown line key", kLine + "Spead=9600\n", 3, "Line gate/Spead", "unknown key"},
        Refusal{"a NUL in a value", QByteArray("[Line gate]\nDevice=/dev/tty\0S0\n", 29), 2,
                "Line gate/Device", "control character"},
        Refusal{"an escape in a value", kLine + "Profile=a\x1b[2Jb\n", 3, "Line gate/Profile",
                "control character"},
        Refusal{"a key given twice", kLine + "Speed=9600\nSpeed=115200\n", 4, "Line gate/Speed",
                "given twice"},
        Refusal{"a second [Service]", "[Service]\nListen=127.0.0.1:1\n[Service]\nNames=x\n" + kLine,
                3, "Service", "first is at line 1"},
        Refusal{"a header without its bracket", "[Line gate\nDevice=/dev/ttyUSB0\n", 1, "",
                "without its \"]\""},
        Refusal{"neither a key nor a section", kLine + "Speed 9600\n", 3, "Line gate",
                "neither [Section]"},
        Refusal{"a key before any section", "Listen=127.0.0.1:1\n" + kLine, 1, "Listen",
                "before any section"},
        Refusal{"one device on two lines", kLine + "[Line yard]\nDevice=/dev/ttyUSB0\n", 4,
                "Line yard/Device", "device of line gate too (line 2)"},
        Refusal{"one server on two lines",
                "[Line gate]\nDevice=rfc2217://Cams:4001\n[Line yard]\nDevice=tcp://cams:4001/\n",
                4, "Line yard/Device", "device of line gate"},
        Refusal{"a malformed network port", "[Line gate]\nDevice=rfc2217://cams:99999\n", 2,
                "Line gate/Device", "out of range"},
        Refusal{"an IPv4 listener written as IPv6",
                "[Service]\nListen=[::ffff:127.0.0.1]:8470\n" + kLine, 2, "Service/Listen",
                "write it as 127.0.0.1"},
        Refusal{"an address not of this host", "[Service]\nListen=192.0.2.7:8470\n" + kLine, 2,
                "Service/Listen", "not an address of this host"},
        Refusal{"a share port beyond loopback", kLine + "Share=0.0.0.0:4101\n", 3,
                "Line gate/Share", "ShareRemote=yes"},
        Refusal{"ShareRemote without Share", kLine + "ShareRemote=yes\n", 3,
                "Line gate/ShareRemote", "only with Share"},
        Refusal{"a certificate without its key", "[Service]\nCertificate=/etc/hostname\n" + kLine,
                2, "Service/Certificate", "go together"},
        Refusal{"scan addresses on fixed cameras",
                kLine + "Addressed=1\nCameras=3\nScanAddresses=0-31\n", 5,
                "Line gate/ScanAddresses", "only with Cameras=scan"},
        Refusal{"scan addresses out of range",
                kLine + "Addressed=1\nCameras=scan\nScanAddresses=0-300\n", 5,
                "Line gate/ScanAddresses", "0-300"},
        Refusal{"frames of no length", kLine + "FrameMaxSeconds=0\n", 3,
                "Line gate/FrameMaxSeconds", "1 to"}),
    [](const ::testing::TestParamInfo<Refusal>& param) {
        // GoogleTest takes only letters, digits and underscores in a parameter's name and stops on
        // a duplicate. "flag not 0/1" becomes flag_not_0_1.
        std::string name = param.param.what;
        for (char& c : name) {
            // std::isalnum is undefined for negative values, which a plain char can hold, hence
            // the cast.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(ServiceConfig, RefusesAProfileThatTheCodecRefusesNamingItsKey) {
    QTemporaryDir dir;
    QFile profile(dir.filePath("night.json"));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    profile.write(R"({"format":"nocta-profile","version":1,"settings":{"exposure":99}})");
    profile.close();
    auto parsed = parseServiceConfig(kLine + "Profile=night.json\n", dir.filePath("noctad.ini"));
    ASSERT_TRUE(std::holds_alternative<ConfigError>(parsed));
    const QString text = std::get<ConfigError>(parsed).text();
    // In the text the key reads "[Line gate] Profile", whereas the error's key field joins the two
    // with a slash.
    EXPECT_TRUE(text.contains("noctad.ini:3: [Line gate] Profile:")) << text.toStdString();
    EXPECT_TRUE(text.contains("settings.exposure")) << text.toStdString();
}

// One token file's content with either the names it yields or the refusal it meets; an empty list
// of names selects the refusal.
struct TokenFileCase {
    const char* what;
    QByteArray bytes;
    std::vector<const char*> names;  // taken, in order; none: refused
    const char* says;                // a piece of the refusal
};

TEST(ServiceConfig, TokenFilesNameTheirTokensAndRefuseWhatCannotBeToldApart) {
    // A lone token gets the name "token", but beside named ones it is refused, as its line could
    // be a name whose token was forgotten. Names and tokens must both be unique, or a request
    // could not be put down to one name. Comments and blank lines count for nothing, so a file of
    // only those holds no token.
    const std::vector<TokenFileCase> cases{
        {"a token alone", "s3cret\n", {"token"}, ""},
        {"named tokens", "# who may send\nops AAA\nci-2 BBB\n", {"ops", "ci-2"}, ""},
        {"a name twice", "ops AAA\nops BBB\n", {}, "the name ops is given twice"},
        {"a token twice", "ops AAA\nci AAA\n", {}, "a token given twice"},
        {"a bare token among named ones", "AAA\nops BBB\n", {}, "without a name"},
        {"a name that is not one", "o/ps AAA\n", {}, "letters, digits"},
        {"three words", "ops AAA extra\n", {}, "not NAME TOKEN"},
        {"nothing", "\n# none\n", {}, "holds no token"},
    };
    for (const TokenFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto parsed = parseTokenFile(c.bytes);
        if (c.names.empty()) {
            ASSERT_TRUE(std::holds_alternative<QString>(parsed));
            EXPECT_TRUE(std::get<QString>(parsed).contains(QString::fromUtf8(c.says)))
                << std::get<QString>(parsed).toStdString();
            // A refused case has no tokens to look at; going on would fail at the next assertion.
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<ApiToken>>(parsed))
            << std::get<QString>(parsed).toStdString();
        const auto& tokens = std::get<std::vector<ApiToken>>(parsed);
        // Asserted before the loop, which uses one index for both lists.
        ASSERT_EQ(tokens.size(), c.names.size());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            EXPECT_EQ(tokens[i].name, QString::fromUtf8(c.names[i]));
            // SHA-256 gives 32 bytes whatever the token's length, so the three letters of AAA
            // stored as they are would fail here.
            EXPECT_EQ(tokens[i].sha256.size(), 32) << "only the token's hash is kept";
        }
    }
}

// What is taken but said at start: each warning with what to do.
TEST(ServiceConfig, WarnsOfWhatItTakesButShouldNotBeSo) {
    QTemporaryDir dir;
    QFile token(dir.filePath("token"));
    ASSERT_TRUE(token.open(QIODevice::WriteOnly));
    token.write("ops s3cret\n");
    token.close();
    // Set outright because the mode of a new file depends on the umask. Read and write for the
    // owner and read for group and others make 0644, the mode the warning has to quote.
    token.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                         QFile::ReadOther);
    struct Case {
        const char* what;
        QByteArray ini;
        const char* says;
    };
    for (const Case& c : {
             Case{"no line", "[Service]\nListen=127.0.0.1:8470\n", "watches nothing"},
             Case{"a token file others read", "[Service]\nTokenFile=token\n" + kLine,
                  "can be read by others (mode 0644)"},
             Case{"a share port beyond loopback, meant",
                  kLine + "Share=0.0.0.0:4101\nShareRemote=yes\n", "whoever reaches it"},
             Case{"a public listener without HTTPS",
                  "[Service]\nListen=0.0.0.0:8470\nTokenFile=token\n" + kLine, "in the clear"},
         }) {
        SCOPED_TRACE(c.what);
        auto parsed = parseServiceConfig(c.ini, dir.filePath("noctad.ini"));
        ASSERT_TRUE(std::holds_alternative<ServiceConfig>(parsed))
            << std::get<ConfigError>(parsed).text().toStdString();
        const QStringList warnings = std::get<ServiceConfig>(parsed).warnings;
        // The list is searched as a whole, since one configuration can earn several warnings: the
        // last row uses the same token file with mode 0644 as the second.
        EXPECT_TRUE(warnings.join('\n').contains(QString::fromUtf8(c.says)))
            << warnings.join('\n').toStdString();
    }
}

}  // namespace
}  // namespace nocta

namespace nocta {
namespace {

// Lines ended CR LF (a file edited on Windows), or CR alone: the same line numbers.
TEST(ServiceConfig, NamesTheLineWhateverEndsTheLines) {
    for (const QByteArray& end : {QByteArray("\n"), QByteArray("\r\n"), QByteArray("\r")}) {
        QByteArray ini = "[Service]" + end + "Listen=127.0.0.1:1" + end + end + "[Line gate]" +
                         end + "Device=/dev/ttyUSB0" + end + "Speed=9601" + end;
        auto parsed = parseServiceConfig(ini, QStringLiteral("noctad.ini"));
        ASSERT_TRUE(std::holds_alternative<ConfigError>(parsed));
        // The ending is shown in hex, 0d0a for CR LF, because it would be invisible in the failure
        // message.
        EXPECT_EQ(std::get<ConfigError>(parsed).line, 6) << end.toHex().toStdString();
    }
}

}  // namespace
}  // namespace nocta

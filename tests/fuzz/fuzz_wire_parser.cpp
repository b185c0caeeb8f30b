// The wire parser takes any bytes from either side, with purges, ends of reads and give-ups in
// any order: its events stay within what it was fed, and what the bytes make does not depend on
// how they were cut into calls (a relay passes them a byte at a time, a log a read at a time).
// Input: steps of an action byte (its low three bits: PC bytes, camera bytes, purge, read's end,
// giving up, dropped bytes, the line starting over), a length byte and that many bytes.
#include "fuzz_check.h"
#include "protocol/wire_parser.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

using namespace nocta;

// What the bytes make, without the runs of noise and echo whose lengths follow the cutting.
struct Made {
    WireEventKind kind;
    bool ok;
    std::uint8_t code;
    std::uint8_t param;
    int number;
    bool operator==(const Made&) const = default;
};

void keep(std::span<const WireEvent> events, std::size_t fed, std::vector<Made>& out) {
    for (const WireEvent& e : events) {
        FUZZ_CHECK(e.endOffset <= fed);
        FUZZ_CHECK(e.count >= 0 && e.number >= 0 && e.number <= cmd::frameBlocks + 1);
        FUZZ_CHECK(e.kind != WireEventKind::BlockShort || e.count < cmd::blockBytes);
        if (e.kind == WireEventKind::Noise || e.kind == WireEventKind::Echo) {
            continue;
        }
        out.push_back({e.kind, e.ok, e.code, e.param, e.number});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WireParser whole;
    WireParser single;
    std::vector<Made> made;
    std::vector<Made> madeSingly;
    std::size_t i = 0;
    int ms = 0;
    while (i + 2 <= size) {
        const int action = data[i] & 0x07;
        const std::size_t n = std::min<std::size_t>(data[i + 1], size - i - 2);
        const std::span<const std::uint8_t> bytes(data + i + 2, n);
        i += 2 + n;
        ms += 7;
        const WireParser::Time at = std::chrono::milliseconds(ms);
        switch (action) {
            case 0:
            case 1:
                keep(action == 0 ? whole.pc(bytes, at) : whole.camera(bytes, at), n, made);
                for (std::size_t b = 0; b < n; ++b) {
                    const auto one = bytes.subspan(b, 1);
                    keep(action == 0 ? single.pc(one, at) : single.camera(one, at), 1, madeSingly);
                }
                break;
            case 2:
                keep(whole.purged(at), 0, made);
                keep(single.purged(at), 0, madeSingly);
                break;
            case 3:
                keep(whole.readEnded(at), 0, made);
                keep(single.readEnded(at), 0, madeSingly);
                break;
            case 4:
                keep(whole.abandon(at), 0, made);
                keep(single.abandon(at), 0, madeSingly);
                FUZZ_CHECK(whole.idle());
                break;
            case 5:
                keep(whole.dropped(bytes, at), n, made);
                keep(single.dropped(bytes, at), n, madeSingly);
                break;
            default:
                whole.reset();
                single.reset();
                FUZZ_CHECK(whole.idle() && !whole.lineEchoes());
                break;
        }
        FUZZ_CHECK(whole.blocksAccepted() <= cmd::frameBlocks);
    }
    FUZZ_CHECK(made == madeSingly);
    return 0;
}

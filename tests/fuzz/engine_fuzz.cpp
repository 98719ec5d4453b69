// Feeds the conversion engine a damaged block and an arbitrary stream of key events, timer runs,
// focus changes and the hook library's other calls, and checks after every call that no stroke
// was dropped for want of room, that no character waits for its decision past the bound, that
// the timer is asked for exactly while a character waits, and that resolving everything leaves
// no key held by the output.
//
// Input: byte 0 (low four bits) says how many pokes follow. A poke is one byte naming the region
// (the fields after the cells, the cells of layer 0, or the whole block), two bytes of offset into
// it, one byte of length and that many bytes written there over a NICOLA-like block. The rest is
// events of six bytes each: scan code, virtual-key code, flags (bit 0 down, bit 1 extended, bits
// 2-3 input mode, bit 4 run the timer instead, bit 5 a focus change instead, bit 6 a scan code
// above 255, bit 7 the edge's call of byte 3 instead), the edge byte (bit 7 injection blocked,
// bit 6 the output of this event could not be sent; as a call: bits 0-1 choose
// synchronise_modifiers with bits 2-6 as the held modifiers, or adopt_held_key), and two bytes
// of milliseconds since the previous event.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/conversion_engine.h"
#include "engine/engine_inspection.h"
#include "tests/engine/engine_fixture.h"

namespace hotaru {
namespace {

void fail(const char* invariant) {
    std::fprintf(stderr, "the conversion engine broke an invariant: %s\n", invariant);
    std::abort();
}

void check(const ConversionEngine& engine, const Reaction& reaction) {
    const EngineInspection inspection = inspect_engine(engine);
    if (inspection.dropped_strokes != 0) {
        fail("a stroke dropped for want of room in the output");
    }
    const bool waiting = inspection.pending.has_value();
    if (waiting && inspection.pending->deadline > decision_bound_ms) {
        fail("a deadline past the bound");
    }
    if (reaction.deadline.has_value() != waiting) {
        fail("a timer without a pending character, or none with one");
    }
}

struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t word() {
        const std::size_t low = byte();
        return low | static_cast<std::size_t>(byte()) << 8;
    }
    std::uint8_t byte() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
};

} // namespace
} // namespace hotaru

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace hotaru;
    static const std::unique_ptr<LayoutBlock> pristine = testing_fixture::make_block();
    static const std::unique_ptr<LayoutBlock> block = std::make_unique<LayoutBlock>();
    static const EngineHandle engine = make_engine();
    std::memcpy(block.get(), pristine.get(), sizeof(LayoutBlock));
    reset_engine(*engine);
    use_block(*engine, block.get());
    use_typing_layout(*engine, testing_fixture::jis_typing_layout());

    Reader input{data, size};
    auto* bytes = reinterpret_cast<std::uint8_t*>(block.get());
    constexpr std::size_t tail = offsetof(LayoutBlock, scan_to_key);
    constexpr std::size_t layer_zero = sizeof(KeyEntry) * mode_count * key_count;
    const int pokes = input.byte() & 0x0F;
    for (int i = 0; i < pokes; ++i) {
        const std::uint8_t region = input.byte() % 3;
        const std::size_t offset = input.word();
        const std::size_t start = region == 0   ? tail + offset % (sizeof(LayoutBlock) - tail)
                                  : region == 1 ? offset % layer_zero
                                                : (offset * 29) % sizeof(LayoutBlock);
        const std::size_t length = input.byte();
        for (std::size_t j = 0; j < length && start + j < sizeof(LayoutBlock); ++j) {
            bytes[start + j] = input.byte();
        }
    }

    std::uint32_t now = 0xFFFFF000; // close to the wrap of the tick count
    while (input.size >= 6) {
        KeyEvent event;
        event.scan_code = input.byte();
        event.virtual_key = input.byte();
        const std::uint8_t flags = input.byte();
        const std::uint8_t edge = input.byte();
        now += static_cast<std::uint32_t>(input.word());
        event.down = (flags & 0x01) != 0;
        event.extended = (flags & 0x02) != 0;
        if (flags & 0x40) {
            event.scan_code = static_cast<std::uint16_t>(event.scan_code | 0x100);
        }
        event.time = now;
        Reaction reaction;
        if (flags & 0x80) {
            if ((edge & 0x03) == 0) {
                synchronise_modifiers(*engine, static_cast<std::uint8_t>((edge >> 2) & 0x1F));
            } else {
                adopt_held_key(*engine, event);
            }
            continue;
        }
        if (flags & 0x10) {
            reaction = handle_timer(*engine, now);
        } else if (flags & 0x20) {
            reaction = resolve_all(*engine, now);
            for (const auto& held : inspect_engine(*engine).held_output) {
                if (held) {
                    fail("a key still held by the output after resolving everything");
                }
            }
        } else {
            const InputContext context{static_cast<InputMode>(((flags >> 2) & 0x03) % 3),
                                       edge & 0x80 ? Injection::kept_out : Injection::allowed};
            reaction = handle_key(*engine, event, context);
            if (edge & 0x40) {
                check(*engine, reaction);
                // The edge then runs the timer it has; the engine answers for what it now waits.
                output_failed(*engine, event);
                reaction = handle_timer(*engine, now);
            }
        }
        check(*engine, reaction);
    }
    return 0;
}

// Random typing, seeded and so repeatable: whatever the keys and their timing (and focus changes
// and output that cannot be sent in between), no key sticks in the application, the keys the
// output holds are down in the application and resolving everything releases them, no decision
// waits past the bound and the same typing gives the same output. And on plain thumb-shift
// typing, every character gets the shift the overlap rule gives it, however early it is decided.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/conversion_engine.h"
#include "engine/engine_inspection.h"
#include "tests/engine/engine_fixture.h"

namespace hotaru {
namespace {

using namespace testing_fixture;

// Both default thumb keys, Enter as the alternate right thumb key, modifiers and an extended key
// mix with character keys here. Every name must be one key_named knows, because the typing below
// uses the returned pointer without testing it.
constexpr const char* pool[] = {"A",     "S",        "K",     "J",      "Q",      "P",     "Z",
                                "Space", "Muhenkan", "Enter", "LShift", "RShift", "LCtrl", "Left"};

// Failures are gathered as text instead of being asserted on the spot, so the same seed can be run
// twice and the caller can put the seed in front of each message.
struct TypingRun {
    std::string received;
    std::vector<std::string> failures;
};

// Settings, keys, gaps and disturbances all draw from one generator, so a seed fixes the whole
// run. Adding or moving a draw changes everything after it for every seed.
TypingRun type_randomly(std::uint32_t seed) {
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    Driver driver;
    LayoutBlock& block = *driver.block;
    const int ranges[] = {0, 1, 30, 50, 99, 100};
    block.thumb_shift_range = ranges[random() % 6];
    block.left_continuation = chance(50);
    block.right_continuation = chance(50);
    block.left_on = chance(70);
    block.right_on = chance(70);
    block.left_repeat = chance(50);
    block.right_repeat = chance(50);
    block.key_repeat = chance(50);
    block.right_thumb_shift = chance(20) ? 5 : 3; // sometimes Enter is the right thumb key
    // Index 2 is right_thumb in the fixture's Mode; about one run in five has that shift
    // undefined.
    block.mode_defined[2] = chance(80);
    const InputMode modes[] = {InputMode::ime_off, InputMode::kana_input, InputMode::romaji_input};
    driver.mode = modes[random() % 3];

    TypingRun run;
    auto fail = [&](const std::string& what) {
        std::string failure = what;
        failure += " at ";
        failure += std::to_string(driver.now);
        run.failures.push_back(failure);
    };
    std::vector<const NamedKey*> held;
    std::uint32_t time = 1000;

    // The system keeps one state per virtual key: what went last to the application counts.
    auto down_in_application = [&](std::uint16_t virtual_key) {
        // Searching from the newest arrival finds the key's last transition first. The decrement
        // inside the condition keeps the unsigned index from wrapping, also when nothing has
        // arrived; a key that never arrived counts as up.
        for (std::size_t i = driver.arrivals.size(); i-- > 0;) {
            const Stroke& stroke = driver.arrivals[i].stroke;
            if (stroke.kind != Stroke::Kind::character && stroke.virtual_key == virtual_key) {
                return stroke.kind == Stroke::Kind::key_down;
            }
        }
        return false;
    };
    // This looks one way only: a key down in the application but absent from the ledger passes
    // here, and the search for stuck keys at the end of the run catches it if it stays down.
    auto check_ledger = [&] {
        for (const auto& entry : inspect_engine(*driver.engine).held_output) {
            if (entry && !down_in_application(entry->virtual_key)) {
                fail("the ledger holds a key the application does not have down");
            }
        }
    };

    // Every event goes through here, so the ledger and the pending character are checked after
    // each one, whether its output was sent or failed.
    auto send = [&](const NamedKey* key, bool down) {
        const KeyEvent event{key->scan_code, key->virtual_key, key->extended, down, time};
        if (chance(3)) {
            driver.send_failing(event);
        } else {
            driver.send(event);
        }
        check_ledger();
        if (chance(2)) { // a focus change
            // The timer runs first so that decisions already due happen at their own times; what
            // is still undecided is then resolved at the moment of the focus change.
            driver.run_timer_until(time);
            driver.resolve(time);
            for (const auto& entry : inspect_engine(*driver.engine).held_output) {
                if (entry) {
                    fail("a key still held by the output after resolving everything");
                }
            }
        }
        // Two things are bounded: how long the character has waited so far, and its deadline,
        // which is compared as a length of time and not as a clock reading.
        const auto pending = inspect_engine(*driver.engine).pending;
        if (pending && (driver.now - pending->down_time > decision_bound_ms ||
                        pending->deadline > decision_bound_ms)) {
            fail("a character pending past the bound");
        }
    };

    for (int step = 0; step < 400; ++step) {
        // Most gaps stay below 120 ms so that presses overlap often; about one in ten may reach
        // 399 ms, which gives pending characters time to run out.
        time += static_cast<std::uint32_t>(random() % (chance(10) ? 400 : 120));
        // With one or two keys held, 0-9 repeats a key, 10-54 releases one and 55-99 presses one.
        // With three held, 70 releases instead, so no more than three are down at once; with none
        // held, any value presses.
        const int action = static_cast<int>(random() % 100);
        if (!held.empty() && action < 10) {
            send(held.back(), true); // the system repeats the last key pressed
        } else if (!held.empty() && (action < 55 || held.size() >= 3)) {
            const std::size_t which = random() % held.size();
            send(held[which], false);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(which));
        } else {
            const NamedKey* key = key_named(pool[random() % std::size(pool)]);
            bool is_held = false;
            for (const NamedKey* other : held) {
                is_held = is_held || other == key;
            }
            // A drawn key that is already down is skipped, since a second key-down would be an
            // auto-repeat. Such a step only lets time pass.
            if (!is_held) {
                held.push_back(key);
                send(key, true);
            }
        }
    }
    // Keys the typist still holds would rightly be down in the application, so they are let go
    // before the search for stuck keys.
    for (const NamedKey* key : held) {
        time += 30;
        send(key, false);
    }
    driver.run_timer_until(time + 10 * decision_bound_ms);
    if (inspect_engine(*driver.engine).pending) {
        fail("a character still pending at the end");
    }

    // Used as a set: the value is always true, and a key that arrived many times is examined once.
    std::map<std::uint16_t, bool> keys_seen;
    for (const Stroke& stroke : driver.received()) {
        if (stroke.kind != Stroke::Kind::character) {
            keys_seen[stroke.virtual_key] = true;
        }
    }
    for (const auto& [virtual_key, seen] : keys_seen) {
        if (down_in_application(virtual_key)) {
            std::string what = "stuck in the application: ";
            what += key_name(virtual_key);
            fail(what);
        }
    }
    check_ledger();
    // Each press is decided once at most, the presses in the order they came.
    for (std::size_t i = 1; i < driver.decisions.size(); ++i) {
        // Press numbers must strictly increase: 3 then 3 is a repeated decision, 4 then 3 is out
        // of order, while 3 then 5 is accepted because a press may have no decision.
        if (driver.decisions[i - 1].decision.press >= driver.decisions[i].decision.press) {
            fail("a press decided twice, or after a later one");
        }
    }
    run.received = render(driver.received());
    return run;
}

// The second run builds a fresh driver from the same seed, so state left over from an earlier run
// would show as a difference. Failures do not stop the loop, and the remaining seeds still run.
TEST(RandomTyping, NoKeyStuckNoDecisionPastTheBoundSameOutputEveryTime) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const TypingRun first = type_randomly(seed);
        for (const std::string& failure : first.failures) {
            ADD_FAILURE() << "seed " << seed << ": " << failure;
        }
        EXPECT_EQ(type_randomly(seed).received, first.received) << "seed " << seed;
    }
}

// The overlap rule worked out event by event, each character at the end of its span, for
// typing of character keys and both thumb keys alone (thumb keys struck alone send nothing,
// nothing repeats): what the characters must give.
struct RuleTyping {
    std::vector<KeyEvent> events;
    std::string expected;
};

// The typing is made first and then walked through by a small model of the rule that does not use
// the engine. Inside a span, times are offsets in ms from the character's press.
RuleTyping rule_typing(std::mt19937& random, int range, bool continuation) {
    constexpr const char* keys[] = {"A", "S", "K", "J", "Muhenkan", "Space"};
    RuleTyping typing;
    std::vector<std::string> down_keys;
    std::uint32_t time = 1000;
    for (int step = 0; step < 120; ++step) {
        time += static_cast<std::uint32_t>(random() % 90);
        const std::string key = keys[random() % std::size(keys)];
        const auto found = std::find(down_keys.begin(), down_keys.end(), key);
        // Drawing a key that is down releases it, so presses and releases alternate for each key
        // and no auto-repeat occurs. Gaps may be 0, which puts several events at the same moment.
        typing.events.push_back(key_event(key, found == down_keys.end(), time));
        if (found == down_keys.end()) {
            down_keys.push_back(key);
        } else {
            down_keys.erase(found);
        }
    }
    for (const std::string& key : down_keys) {
        time += 1 + static_cast<std::uint32_t>(random() % 90);
        typing.events.push_back(key_event(key, false, time));
    }

    // The fixture's kana of A, S, J and K without shift, with the left and the right thumb key.
    auto kana_of = [](std::uint16_t scan, int plane) {
        const char* const kana[4][3] = {
            {"う", "を", "ヴ"}, {"し", "あ", "じ"}, {"と", "ど", "お"}, {"き", "ぎ", "の"}};
        // Rows follow A, S, J, K. K is the fallback, so a character key added to the list above
        // would be read as K unless it gets its own row.
        const int row = scan == 0x1E ? 0 : scan == 0x1F ? 1 : scan == 0x24 ? 2 : 3;
        return kana[row][plane];
    };
    // The result, 0 for left and 1 for right, indexes the thumb arrays, and one more than it is
    // the kana column; -1 means a character key.
    auto thumb_of = [](const KeyEvent& event) {
        return event.scan_code == 0x7B ? 0 : event.scan_code == 0x39 ? 1 : -1;
    };
    struct Thumb {
        bool down = false;
        bool shifted = false; // its stroke has shifted a character
        std::uint32_t order = 0;
    };
    // A thumb is open until it overlaps the span, held while it does, and afterwards released, or
    // let_go if its stroke had shifted an earlier character. It is excluded when it was already
    // down at the press, had shifted a character and continuation is off.
    enum class Part { excluded, open, held, released, let_go };
    // The longest single overlap counts, not the sum of several.
    struct Overlap {
        Part part = Part::open;
        std::uint32_t start = 0;
        std::uint32_t longest = 0;
    };
    struct Span {
        bool open = false;
        std::uint16_t scan = 0;
        std::uint32_t press = 0;
        Overlap thumbs[2];
    };
    Thumb thumbs[2];
    Span span;
    std::uint32_t order = 0;
    // The thumb with the longest overlap is chosen, and it shifts if that overlap is at least the
    // range's percentage of the span. With range 50 and a span of 80 ms, 40 ms shifts (4000 >=
    // 4000) and 39 ms does not.
    auto end_span = [&](std::uint32_t end) {
        int best = -1;
        std::uint32_t best_overlap = 0;
        for (int side = 0; side < 2; ++side) {
            const Overlap& o = span.thumbs[side];
            // Without this skip, range 0 would shift a character that no thumb had touched, since
            // an overlap of 0 meets it.
            if (o.part == Part::excluded || o.part == Part::open) {
                continue;
            }
            const std::uint32_t overlap =
                o.part == Part::held ? std::max(o.longest, end - o.start) : o.longest;
            // On equal overlaps the later stroke wins, as when both thumbs were down before the
            // press and are held to the end.
            if (best < 0 || overlap > best_overlap ||
                (overlap == best_overlap && thumbs[side].order > thumbs[best].order)) {
                best = side;
                best_overlap = overlap;
            }
        }
        const bool shifted =
            best >= 0 && std::uint64_t{best_overlap} * 100 >= std::uint64_t(range) * end;
        typing.expected += kana_of(span.scan, shifted ? 1 + best : 0);
        // A thumb that is already up needs no mark, since its next stroke starts afresh.
        if (shifted && span.thumbs[best].part == Part::held) {
            thumbs[best].shifted = true;
        }
        span.open = false;
    };
    for (const KeyEvent& event : typing.events) {
        // A span that has run out ends at the bound itself, before the event can change any thumb;
        // otherwise a thumb struck too late would count. An event exactly at the bound is too late
        // as well.
        if (span.open && event.time - span.press >= decision_bound_ms) {
            end_span(decision_bound_ms);
        }
        const std::uint32_t at = event.time - span.press;
        const int side = thumb_of(event);
        if (side < 0) {
            // The release of some other character key leaves the span running.
            if (span.open && (event.down || event.scan_code == span.scan)) {
                end_span(at); // a further key, or its own release
            }
            if (event.down) {
                span = {true, event.scan_code, event.time, {}};
                ++order;
                for (int s = 0; s < 2; ++s) {
                    // A thumb already down keeps start 0, so its overlap counts from the
                    // character's press and not from its own.
                    span.thumbs[s].part = !thumbs[s].down                      ? Part::open
                                          : !thumbs[s].shifted || continuation ? Part::held
                                                                               : Part::excluded;
                }
            }
            continue;
        }
        Overlap& overlap = span.thumbs[side];
        if (event.down) {
            // A thumb down from 10 to 30 ms and struck again at 50 ends the span at 50 with an
            // overlap of 20, or 40 percent. This precedes the new stroke's order number, which
            // would otherwise affect a tie.
            if (span.open && overlap.part == Part::released) {
                end_span(at); // struck again having shifted nothing
            }
            thumbs[side] = {true, false, ++order};
            if (span.open) {
                overlap.part = Part::held;
                overlap.start = at;
            }
            continue;
        }
        thumbs[side].down = false;
        if (span.open && overlap.part == Part::held) {
            overlap.longest = std::max(overlap.longest, at - overlap.start);
            // The difference matters on the next strike: released ends the span, while let_go
            // begins another overlap in it.
            overlap.part = thumbs[side].shifted ? Part::let_go : Part::released;
        } else if (span.open && overlap.part == Part::excluded) {
            // Only the old stroke was barred; a new one within the same span may shift.
            overlap.part = Part::open;
        }
    }
    if (span.open) {
        end_span(decision_bound_ms);
    }
    return typing;
}

TEST(RandomTyping, EveryCharacterGetsTheShiftTheOverlapRuleGivesItHoweverEarlyItIsDecided) {
    // At 0 any overlap shifts; at 100 the overlap must fill the whole span.
    const int ranges[] = {0, 1, 30, 50, 70, 99, 100};
    for (std::uint32_t seed = 1; seed <= 400; ++seed) {
        std::mt19937 random(seed);
        const int range = ranges[random() % std::size(ranges)];
        const bool continuation = random() % 2 == 0;
        const RuleTyping typing = rule_typing(random, range, continuation);
        Driver driver;
        LayoutBlock& block = *driver.block;
        block.thumb_shift_range = range;
        // The model has a single continuation flag, so both sides get the same value.
        block.left_continuation = block.right_continuation = continuation ? 1 : 0;
        block.left_on = block.right_on = 0;
        block.left_repeat = block.right_repeat = 0;
        for (const KeyEvent& event : typing.events) {
            driver.send(event);
        }
        driver.run_timer_until(driver.now + 10 * decision_bound_ms);
        std::vector<Stroke> characters;
        for (const Stroke& stroke : driver.received()) {
            if (stroke.kind == Stroke::Kind::character) {
                characters.push_back(stroke);
            }
        }
        ASSERT_EQ(render(characters), typing.expected)
            << "seed " << seed << ", range " << range << ", continuation " << continuation;
        // One decision for each character, the presses in order, each naming the shift the
        // character came out with.
        ASSERT_EQ(driver.decisions.size(), characters.size()) << "seed " << seed;
        for (std::size_t i = 0; i < characters.size(); ++i) {
            const CellDecision& decided = driver.decisions[i].decision;
            // Reading the decided cell back ties the reported decision to the character sent. The
            // first code is enough because the fixture's cells for these four keys hold one kana.
            const KeyEntry& entry = cell(block, decided.layer, decided.mode, decided.key);
            ASSERT_EQ(kana_character(entry.codes[0]), characters[i].character) << "seed " << seed;
            if (i > 0) {
                ASSERT_LT(driver.decisions[i - 1].decision.press, decided.press) << "seed " << seed;
            }
        }
    }
}

} // namespace
} // namespace hotaru

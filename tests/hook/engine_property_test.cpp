// Random typing, seeded and so repeatable: whatever the keys and their timing, no key sticks in
// the application, no decision waits past the bound and the same typing gives the same output.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hook/engine/conversion_engine.h"
#include "tests/hook/engine_fixture.h"

namespace hotaru {
namespace {

using namespace testing_fixture;

// Each name has to be in named_keys: key_named returns null for an unknown one, and send
// dereferences the result. Space and Enter are both here because a run may make either of them the
// right thumb key.
constexpr const char* pool[] = {"A",     "S",        "K",     "J",      "Q",      "P",     "Z",
                                "Space", "Muhenkan", "Enter", "LShift", "RShift", "LCtrl", "Left"};

// Failures are gathered as text instead of asserted on the spot, so the test can put the seed in
// front of each one.
struct TypingRun {
    std::string received;
    std::vector<std::string> failures;
};

// Settings, keys and gaps are all drawn from this one generator, so a seed replays its whole run.
// Adding or removing a draw shifts those after it and gives each seed a different typing.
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
    // Keys now down, in the order they were pressed, so back() is the newest one still held.
    std::vector<const NamedKey*> held;
    std::uint32_t time = 1000;

    auto send = [&](const NamedKey* key, bool down) {
        const KeyEvent event{key->scan_code, key->virtual_key, key->extended, down, time};
        driver.send(event);
        const auto& pending = driver.engine->pending;
        // The wait is checked twice: the time already passed since the key went down, and
        // pending.deadline, which is compared with the bound directly and so as a span, not a
        // point in time.
        if (pending.kind == Pending::character &&
            (driver.now - pending.down_time > decision_bound_ms ||
             pending.deadline > decision_bound_ms)) {
            fail("a character pending past the bound");
        }
    };

    for (int step = 0; step < 400; ++step) {
        // Gaps run from 0 to 119 ms, or to 399 ms about one time in ten, so events can share a
        // time.
        time += static_cast<std::uint32_t>(random() % (chance(10) ? 400 : 120));
        const int action = static_cast<int>(random() % 100);
        // Below 10 repeats, 10 to 54 releases and the rest presses. With nothing held every action
        // presses; with three held, 70 releases too, which caps the held keys at three.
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
            // Drawing a key that is already down sends nothing, but the time has still moved on.
            if (!is_held) {
                held.push_back(key);
                send(key, true);
            }
        }
    }
    // With every key let go, any key the application still sees as down must be stuck.
    for (const NamedKey* key : held) {
        time += 30;
        send(key, false);
    }
    driver.run_timer_until(time + 10 * decision_bound_ms);
    if (driver.engine->pending.kind == Pending::character) {
        fail("a character still pending at the end");
    }

    // The system keeps one state per virtual key: what went last to the application counts.
    std::map<std::uint16_t, bool> down_in_application;
    // Later strokes overwrite earlier ones, so down, down, up ends as released. Characters carry
    // no key state and are left out.
    for (const Stroke& stroke : driver.received) {
        if (stroke.kind != Stroke::Kind::character) {
            down_in_application[stroke.virtual_key] = stroke.kind == Stroke::Kind::key_down;
        }
    }
    for (const auto& [virtual_key, down] : down_in_application) {
        if (down) {
            std::string what = "stuck in the application: ";
            what += key_name(virtual_key);
            fail(what);
        }
    }
    run.received = render(driver.received);
    return run;
}

TEST(RandomTyping, NoKeyStuckNoDecisionPastTheBoundSameOutputEveryTime) {
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        const TypingRun first = type_randomly(seed);
        for (const std::string& failure : first.failures) {
            ADD_FAILURE() << "seed " << seed << ": " << failure;
        }
        // The second run builds its own Driver, so a difference means that the output depends on
        // something besides the seed.
        EXPECT_EQ(type_randomly(seed).received, first.received) << "seed " << seed;
    }
}

} // namespace
} // namespace hotaru

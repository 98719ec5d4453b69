// Plays a timeline of key events through the conversion engine the way the hook library's thread
// does: before each event the engine's timer fires at every deadline that has come, at the
// deadline's own time, then the event is handled at its time; at the end the timer runs out.
// Each reaction goes to the caller's `take` at once, with its time and the event it answers, while
// its output is still valid. The engine's tests, hotaru-tune's analysis and the benchmarks replay
// through it alike.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/conversion_engine.h"

namespace hotaru {

struct ReplayDriver {
    EngineHandle engine;
    std::optional<std::uint32_t> timer; // the deadline the engine asked for last
    std::uint32_t now = 0;              // the time of the latest reaction
};

// One reaction of a replay: when it came, and the key event it answers (null: the timer ran out,
// or everything pending was resolved).
struct ReplayStep {
    const Reaction& reaction;
    std::uint32_t time;
    const KeyEvent* event;
};

// A driver with a fresh engine reading `block` and typing ASCII with `layout`.
ReplayDriver make_replay_driver(const LayoutBlock* block, const TypingLayout& layout = {});

// Back to a freshly installed hook: no key held, nothing pending, no timer.
void reset_replay(ReplayDriver& driver);

// Fires the engine's timer at each deadline that `time` has reached.
template <typename Take>
void run_timer_until(ReplayDriver& driver, std::uint32_t time, Take&& take) {
    while (driver.timer && reached(time, *driver.timer)) {
        driver.now = *driver.timer;
        const Reaction reaction = handle_timer(*driver.engine, driver.now);
        driver.timer = reaction.deadline;
        take(ReplayStep{reaction, driver.now, nullptr});
    }
}

// Fires the engine's timer until it asks for none: nothing more happens, so everything pending
// is decided at its deadline.
template <typename Take> void run_timer_out(ReplayDriver& driver, Take&& take) {
    while (driver.timer) {
        run_timer_until(driver, *driver.timer, take);
    }
}

// One key event at its time, after the timer's reactions due by then; returns the event's own
// reaction, which `take` has been given too.
template <typename Take>
Reaction replay_key(ReplayDriver& driver, const KeyEvent& event, const InputContext& context,
                    Take&& take) {
    run_timer_until(driver, event.time, take);
    driver.now = event.time;
    const Reaction reaction = handle_key(*driver.engine, event, context);
    driver.timer = reaction.deadline;
    take(ReplayStep{reaction, driver.now, &event});
    return reaction;
}

// Everything pending decided at `time`, as on a focus change.
template <typename Take>
void resolve_replay(ReplayDriver& driver, std::uint32_t time, Take&& take) {
    driver.now = time;
    const Reaction reaction = resolve_all(*driver.engine, time);
    driver.timer = reaction.deadline;
    take(ReplayStep{reaction, driver.now, nullptr});
}

// The whole timeline in one input context, then the timer run out.
template <typename Take>
void replay(ReplayDriver& driver, std::span<const KeyEvent> events, const InputContext& context,
            Take&& take) {
    for (const KeyEvent& event : events) {
        replay_key(driver, event, context, take);
    }
    run_timer_out(driver, take);
}

// A stroke the application receives, and when.
struct Arrival {
    Stroke stroke;
    std::uint32_t time = 0;
};

// What the application receives from one reaction: its output, then the event itself when the
// engine passed it.
void receive(std::vector<Arrival>& arrivals, const ReplayStep& step);

} // namespace hotaru

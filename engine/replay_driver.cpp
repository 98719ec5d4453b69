/*
 * Builds and rewinds a replay, and records what an application would receive from it. Strokes are
 * copied with their step's time, since a reaction's output is a view of the engine's buffer that
 * the next call reuses.
 */
#include "engine/replay_driver.h"

namespace hotaru {

ReplayDriver make_replay_driver(const LayoutBlock* block, const TypingLayout& layout) {
    return {make_engine(block, layout), std::nullopt, 0};
}

void reset_replay(ReplayDriver& driver) {
    reset_engine(*driver.engine);
    driver.timer.reset();
    driver.now = 0;
}

void receive(std::vector<Arrival>& arrivals, const ReplayStep& step) {
    for (const Stroke& stroke : step.reaction.output) {
        arrivals.push_back({stroke, step.time});
    }
    // A step from the timer has no event, so it adds nothing beyond its output.
    if (step.event != nullptr && step.reaction.disposition == Disposition::pass) {
        const KeyEvent& event = *step.event;
        arrivals.push_back({{event.down ? Stroke::Kind::key_down : Stroke::Kind::key_up,
                             event.extended, event.virtual_key, event.scan_code, 0},
                            step.time});
    }
}

} // namespace hotaru

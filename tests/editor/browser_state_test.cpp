// The browser's commands as a table of (state, key, what J or S found) -> state,
// with no terminal; and the jump prompt's verdicts.

#include <gtest/gtest.h>

#include "editor/browser_state.h"

namespace {

constexpr PassState kOn = PassState::kGoesOn;
constexpr PassState kEnds = PassState::kEnds;
constexpr PassState kLeave = PassState::kLeave;

std::string Show(const BrowserState& s) {
  const char* pass = s.pass == kOn ? "goes on" : s.pass == kEnds ? "ends" : "leave";
  return std::to_string(s.current) + " of " + std::to_string(s.last) + ", " + pass;
}

TEST(BrowserState, StartOfAPass) {
  EXPECT_EQ(Show(StartPass(41)), "0 of 41, goes on");
  EXPECT_EQ(Show(StartPass(0)), "0 of 0, goes on");
  EXPECT_EQ(Show(StartPass(-1)), "0 of -1, ends") << "an empty file ends the pass at once";
}

TEST(BrowserState, EachCommandTable) {
  const std::optional<std::int16_t> none;
  auto jump = [](std::optional<std::int16_t> n) { return CommandOutcome{n, std::nullopt}; };
  auto slot = [](std::optional<std::int16_t> n) { return CommandOutcome{std::nullopt, n}; };
  const struct {
    BrowserState before;
    int key;
    CommandOutcome outcome;
    BrowserState after;
  } cases[] = {
      // F, L, P
      {{5, 9, kOn}, 'F', {}, {0, 9, kOn}},
      {{0, 9, kOn}, 'F', {}, {0, 9, kOn}},
      {{5, 9, kOn}, 'L', {}, {9, 9, kOn}},
      {{0, 0, kOn}, 'L', {}, {0, 0, kOn}},
      {{5, 9, kOn}, 'P', {}, {4, 9, kOn}},
      {{0, 9, kOn}, 'P', {}, {0, 9, kOn}},
      // N and Enter stop on the last record; Q ends the pass there
      {{5, 9, kOn}, 'N', {}, {6, 9, kOn}},
      {{9, 9, kOn}, 'N', {}, {9, 9, kOn}},
      {{5, 9, kOn}, kEnterKey, {}, {6, 9, kOn}},
      {{9, 9, kOn}, kEnterKey, {}, {9, 9, kOn}},
      {{32766, 32767, kOn}, 'N', {}, {32767, 32767, kOn}},
      {{32767, 32767, kOn}, 'N', {}, {32767, 32767, kOn}},
      {{5, 9, kOn}, 'Q', {}, {6, 9, kOn}},
      {{9, 9, kOn}, 'Q', {}, {9, 9, kEnds}},
      {{0, 0, kOn}, 'Q', {}, {0, 0, kEnds}},
      {{32767, 32767, kOn}, 'Q', {}, {32767, 32767, kEnds}},
      // J takes the accepted number; a refusal changes nothing
      {{5, 9, kOn}, 'J', jump(0), {0, 9, kOn}},
      {{5, 9, kOn}, 'J', jump(9), {9, 9, kOn}},
      {{5, 9, kOn}, 'J', jump(none), {5, 9, kOn}},
      // S goes to the slot found; none ends the pass
      {{7, 9, kOn}, 'S', slot(3), {3, 9, kOn}},
      {{0, 9, kOn}, 'S', slot(9), {9, 9, kOn}},
      {{7, 9, kOn}, 'S', slot(none), {7, 9, kEnds}},
      // E leaves the state to the edit; Esc leaves the browser
      {{5, 9, kOn}, 'E', {}, {5, 9, kOn}},
      {{5, 9, kOn}, kEscKey, {}, {5, 9, kLeave}},
      // what J or S found means nothing to another command
      {{5, 9, kOn}, 'N', CommandOutcome{1, 2}, {6, 9, kOn}},
      // no command: nothing changes
      {{5, 9, kOn}, 'A', {}, {5, 9, kOn}},
      {{5, 9, kOn}, 0, CommandOutcome{1, 2}, {5, 9, kOn}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key) + " from " + Show(c.before));
    EXPECT_EQ(Show(ApplyCommand(c.before, c.key, c.outcome)), Show(c.after));
  }
}

TEST(BrowserState, CommandKeys) {
  std::string commands;
  for (int key = 0; key < 256; ++key)
    if (IsBrowserCommand(key))
      commands += key == kEnterKey ? "<Enter>" : key == kEscKey ? "<Esc>" : std::string(1, char(key));
  EXPECT_EQ(commands, "<Enter><Esc>EFJLNPQS") << "small letters reach here upper-cased";
}

TEST(BrowserState, JumpVerdicts) {
  const struct {
    std::int32_t number;
    std::int16_t last;
    JumpVerdict verdict;
  } cases[] = {
      {0, 41, JumpVerdict::kGoes},
      {41, 41, JumpVerdict::kGoes},
      {42, 41, JumpVerdict::kTooHigh},
      {-1, 41, JumpVerdict::kTooLow},
      {65541, 41, JumpVerdict::kTooHigh},
      {-65536, 41, JumpVerdict::kTooLow},
      {INT32_MAX, 32767, JumpVerdict::kTooHigh},
      {INT32_MIN, 32767, JumpVerdict::kTooLow},
      {32767, 32767, JumpVerdict::kGoes},
      {0, 0, JumpVerdict::kGoes},
      {1, 0, JumpVerdict::kTooHigh},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CheckJumpNumber(c.number, c.last), c.verdict) << c.number << " with last " << c.last;
}

}  // namespace

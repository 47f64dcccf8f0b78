// The browser's state and what each command does to it, apart from the terminal:
// the screens and prompts in browser.cpp hand over what J and S found.
#pragma once

#include <cstdint>
#include <optional>

// How a pass stands after a command.
enum class PassState { kGoesOn, kEnds, kLeave };

struct BrowserState {
  std::int16_t current = 0;  // the record shown
  std::int16_t last = -1;    // counted when the pass began; -1 for an empty file
  PassState pass = PassState::kGoesOn;
};

// What the prompts of J and S brought: the number accepted at the jump prompt (none
// when refused or not a number), the empty slot found (none when there is none).
struct CommandOutcome {
  std::optional<std::int16_t> jump;
  std::optional<std::int16_t> slot;
};

constexpr int kEnterKey = 13;
constexpr int kEscKey = 27;

// A pass over a file whose last record is `last`: at record 0, or ended at once when empty.
BrowserState StartPass(std::int16_t last);

// True for the keys the browser acts on (already upper-cased): Enter, Esc, E F J L N P Q S.
bool IsBrowserCommand(int key);

// The state after `key`. E leaves it as it is (the edit is the terminal side's).
BrowserState ApplyCommand(BrowserState state, int key, const CommandOutcome& outcome = {});

// The jump prompt's verdict on a typed number.
enum class JumpVerdict { kGoes, kTooHigh, kTooLow };
JumpVerdict CheckJumpNumber(std::int32_t number, std::int16_t last);

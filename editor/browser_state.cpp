// The browser's commands as changes of its state.

#include "editor/browser_state.h"

BrowserState StartPass(std::int16_t last) { return {0, last, last < 0 ? PassState::kEnds : PassState::kGoesOn}; }

bool IsBrowserCommand(int key) {
  switch (key) {
    case kEnterKey:
    case kEscKey:
    case 'E':
    case 'F':
    case 'J':
    case 'L':
    case 'N':
    case 'P':
    case 'Q':
    case 'S':
      return true;
    default:
      return false;
  }
}

BrowserState ApplyCommand(BrowserState state, int key, const CommandOutcome& outcome) {
  switch (key) {
    case kEscKey:
      state.pass = PassState::kLeave;
      break;
    case 'F':
      state.current = 0;
      break;
    case 'L':
      state.current = state.last;
      break;
    case 'P':
      if (state.current > 0) --state.current;
      break;
    case 'N':
    case kEnterKey:
      if (state.current < state.last) ++state.current;  // on the last record it stays: never past the end
      break;
    case 'J':
      if (outcome.jump) state.current = *outcome.jump;
      break;
    case 'S':
      if (outcome.slot) state.current = *outcome.slot;
      else state.pass = PassState::kEnds;  // no free slot: the next pass starts at record 0
      break;
    case 'Q':
      if (state.current < state.last) ++state.current;
      else state.pass = PassState::kEnds;
      break;
    default:  // E, and keys that are no command
      break;
  }
  return state;
}

JumpVerdict CheckJumpNumber(std::int32_t number, std::int16_t last) {
  if (number > last) return JumpVerdict::kTooHigh;
  if (number < 0) return JumpVerdict::kTooLow;
  return JumpVerdict::kGoes;
}

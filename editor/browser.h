// The record browser's limits. BrowseTrivia itself is declared in editor.h; the
// file's limits are in trivia_file.h, the commands in browser_state.h.
#pragma once

#include "editor/trivia_file.h"

// The browser runs at most this many passes through the file.
constexpr int kBrowserPasses = 11;

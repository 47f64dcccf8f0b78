// The trivia editor's screens: the start-up check, the main menu and the record browser.
#pragma once

#include "console/console_services.h"
#include "console/files/file_services.h"
#include "editor/trivia_file.h"

// Ends the program when "trivia.dat" is missing; otherwise tries it once and returns.
void CheckTriviaFile();
// "-Press Return-", then one typed line, discarded.
void PressReturnPause();
// The title screen and its one-entry menu, until Esc.
void EditorMainMenu();
// The record browser that the menu's "A" runs.
void BrowseTrivia();

// The editor's start-up check and main menu.

#include "console/colour_writer.h"
#include "editor/editor.h"

void PressReturnPause() {
  WriteText("-Press Return-");
  ReadTypedLine();
}

// ---- Start-up check ------------------------------------------------------------

void CheckTriviaFile() {
  if (!FilePresent(TriviaFileName())) {
    WriteColourLine("`2I can't find the trivia data file `%trvia.DAT `2!");
    WriteColourLine("`2It should be located in whatever directory you are running");
    WriteColourLine("`2this program from.Please check the vorn or wandrick directory");
    WriteColourLine("`2for the file.");
    WriteLineEnd();
    PressReturnPause();
    EndProgram(0);
  }
  // A test opening only: a file that will not open is reported for an instant and the
  // menu still comes up; the browser's own opening then ends the program.
  RecordFile test;
  if (TryOpenTriviaFile(test) != 0) {
    ClearWindow();
    WriteColourLine("`0The Trivia.dat is  bad or `*missing `0!");
    return;
  }
  CloseRecordFile(test);
}

// ---- Main menu -------------------------------------------------------------------

static void DrawTitleScreen() {
  ClearWindow();
  WriteColourLine("              `0-=-==-=-=-`9The Wandrick 3.0 0-=-=-=-=- ");
  WriteColourLine("");
  WriteColourLine("               `5[`!Trivia Editor 0.1 by Orvellan of Zenthra Software`5]");
  WriteLineEnd();
  WriteColourLine("`9" + std::string(54, ' ') + "`9Freeware 1996");
  WriteLineEnd();
  WriteColourLine("                             `2(`#A`2)Edit Trivia Questions");
  WriteColourLine("");
  WriteColour("`5Your Desire(`3Esc to Quit`5) `$: ");
}

static void WriteSignOff() {
  WriteColourLine("");
  WriteColourLine("");
  WriteColourLine("`2Orvellan");
  WriteColourLine("`0ZENTHRA BBS");
  WriteColourLine("`2(555)555-0137");
}

void EditorMainMenu() {
  for (;;) {
    DrawTitleScreen();
    int key;
    // A scan code is tested like a typed character: F7 (65) is "A", Ctrl-F4 (97) is "a".
    do {
      key = UpperCaseAscii(ReadKeystroke());
    } while (key != 'A' && key != 27);
    if (key == 27) {
      WriteSignOff();
      return;
    }
    BrowseTrivia();
  }
}

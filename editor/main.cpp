// wdkedit: the trivia editor for the Wandrick module's "trivia.dat".

#include "console/colour_writer.h"
#include "editor/editor.h"

int main() {
  UseColourCodeTable(kEditorColourCodes);
  SetUpConsole();
  CheckTriviaFile();
  EditorMainMenu();
  EndProgram(0);
}

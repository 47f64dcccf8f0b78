// wdkedit: the trivia editor for the Wandrick module's "trivia.dat".

#include "console/command_line.h"
#include "editor/colour_codes.h"
#include "editor/editor.h"

static const char kUsage[] =
    "Usage: wdkedit [--help | --version]\n"
    "The trivia editor of The Wandrick: shows the records of trivia.dat in the\n"
    "current directory one per screen and replaces questions and answers in place.\n"
    "\n"
    "File:    trivia.dat   615-byte question records, rewritten in place\n"
    "Menu:    A  browse and edit (also F7)        Esc  leave\n"
    "Browse:  N or Enter  next      P  previous   F  first      L  last\n"
    "         J  jump to a number   S  first free slot (\"Nada\")\n"
    "         Q  advance            E  edit       Esc  back to the menu\n"
    "Break:   Ctrl-\\ ends the program with exit status 255\n"
    "\n"
    "See wdkedit(1).\n";

int main(int argc, char** argv) {
  ReadCommandLine(argc, argv, {"wdkedit", kUsage, {}});
  SetUpConsole({"wdkedit", &kEditorColourCodes});
  CheckTriviaFile();
  EditorMainMenu();
  EndProgram(0);
}

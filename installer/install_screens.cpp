// The installer's pauses and the screens that close an installation.

#include "console/colour_writer.h"
#include "console/console_services.h"
#include "installer/host_list.h"
#include "installer/installer.h"
#include "installer/installer_screens.h"

void SloganPause() {
  WriteText("<Simply The finest>");
  WriteLineEnd();
  ReadTypedLine();
}

// ---- Success -----------------------------------------------------------------------

// How to uninstall, the registry lines as the user sees them, and the credits; the
// cursor ends at column 1 of row 22, below the sign row.
void ShowSuccessScreen(const std::string& module_dir, const std::string& host_dir) {
  ClearWindow();
  WriteColourLine("`9The Wandrick `2has Been `*installed.`2");
  WriteColourLine("");
  WriteColourLine("`2To `#Uninstall `2edit your 3rdparty.dat");
  WriteColourLine("`2and remove the two lines in white below,then del the files");
  WriteColourLine("`2in the `5WDK `2directory`%");
  WriteColourLine("");
  WriteColourLine("");
  WriteColourLine(module_dir + "`%\\Wandrick *`% " + host_dir);
  WriteColourLine("The Wandrick");  // still white from the row above
  WriteColourLine("");
  WriteColourLine("");
  WriteColourLine("`!Orvellan wishes to thank the following People");
  WriteColourLine("");
  WriteColourLine("`0S`2able `0O`2f `0K`2estmoor         `0Q`2uillon ");
  WriteColourLine("");
  WriteColourLine("`2Marrowgast, Tindle and everyone who plays VORN on ZSW.. ");
  WriteColourLine("");
  WriteColourLine("`5Thanks for checking this out!");
  WriteColourLine("");
  WriteColourLine("`7Orvellan..1996");
  WriteColourLine("");
}

// The sign-off stands at column 40, beside the sign row and the two rows below it.
void SignOffPause() {
  PlaceCursor(40, 20);
  WriteColourLine("`9Orvellan`2");
  PlaceCursor(40, 21);
  WriteColourLine("<`$555`%-`$555`%-`$0137`2>");
  PlaceCursor(40, 22);
  WriteColour("`9Hammer Any key");
  ReadTypedLine();
}

// ---- Failure -----------------------------------------------------------------------

// The host's list is missing. The screen follows the confirmation prompt without a
// clear; the directory shows in the blinking light red left by the line above it.
void ShowFailureScreen(const std::string& host_dir) {
  WriteColourLine("");
  WriteColourLine("`2Your `03rdparty.dat `2is not in this directory`* ");
  WriteColourLine("");
  WriteColour(host_dir);
  WriteColourLine("");
  WriteColourLine("");
  WriteColourLine("`2You must be tired ;-) ");
  WriteColourLine("");
  PressAnyKeyPause();
}

// ---- Names in doubt ------------------------------------------------------------------

// Like the failure screen it follows the confirmation prompt without a clear. Names
// are written as plain text, so each shows byte for byte.
void EndWithSeveralNames(const NameLookup& lookup) {
  WriteColourLine("");
  WriteColour("`2Found several names for `0");
  WriteText(lookup.name);
  WriteColour("`2 in `%");
  // A typed DOS path names the place as typed, and this machine's folder comes below.
  const bool typed = !lookup.typed_directory.empty() && lookup.typed_directory != lookup.directory;
  WriteText(typed ? lookup.typed_directory : PlaceOfSeveralNames(lookup));
  WriteColourLine("`2, differing only in case:");
  for (const std::string& name : lookup.variants) {
    WriteColour("`%   ");
    WriteText(name);
    WriteColourLine("");
  }
  if (typed) {
    WriteColour("`2(in `%");
    WriteText(lookup.directory);
    WriteColourLine("`2 on this machine)");
  }
  WriteColourLine("`2The installer cannot tell which one is meant, so it wrote nothing.");
  WriteColourLine("`2Keep one of them and run it again.");
  EndProgram(kStatusRefused);
}

// ---- Lines DOS would not read ---------------------------------------------------------

// Shown the same way: where the mark stands and what follows, that DOS stops there,
// what to do. The directory is plain text, as typed.
void EndWithTextAfterMark(const HostList& list, const std::string& host_dir) {
  WriteColourLine("");
  WriteColour("`2Your `03rdparty.dat `2in `%");
  WriteText(host_dir);
  WriteColourLine("`2 has an end-of-file mark (Ctrl-Z)");
  WriteColourLine("`2" + MarkPlaceInWords(list) + ".");
  WriteColourLine("`2DOS reads nothing after the mark, so lines added at the end would not be seen.");
  WriteColourLine("`2The installer wrote nothing. Remove the Ctrl-Z, or move the text after it in");
  WriteColourLine("`2front of it, with an editor, and run it again.");
  EndProgram(kStatusRefused);
}

// ---- What DOS cannot reach ------------------------------------------------------------

// Shown the same way, the outside names as plain text. No directory named: the line
// the two make together is at fault.
void EndWithDosPathRefusal(const std::string& typed, const DosPathRefusal& refusal) {
  WriteColourLine("");
  if (typed.empty()) {
    WriteColourLine("`2The game could not read the registration:");
  } else {
    WriteColour("`2DOS cannot reach `%");
    WriteText(typed);
    WriteColourLine("`2:");
  }
  WriteColour("`2");
  WriteText(refusal.what + ".");
  WriteColourLine("");
  WriteColour("`2The installer wrote nothing. Next: ");
  WriteText(refusal.todo + ".");
  WriteColourLine("");
  EndProgram(kStatusRefused);
}

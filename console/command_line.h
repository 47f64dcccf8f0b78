// The two options every Linux program answers: --help and --version. The programs
// take no other arguments; anything else on the command line is ignored.
#pragma once

// Prints the usage or the version and exits 0 when one of them was asked for;
// returns otherwise, before the console is set up.
void AnswerInfoOptions(int argc, char** argv, const char* program, const char* usage);

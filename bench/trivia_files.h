// The data files the benchmarks run on, made in a scratch directory of their own.
#pragma once

#include <string>

// A fresh directory under the system's temporary one, removed when the driver exits.
std::string ScratchDirectory();

// "trivia.dat" in `dir` with `count` 615-byte records; record `empty_slot` (if not
// -1) is a free slot, "Nada", and every other record a numbered question.
void WriteTriviaFile(const std::string& dir, int count, int empty_slot);

// "trivia.dat" in `dir` made from the sample questions by the project's own tool.
void WriteSampleTriviaFile(const std::string& dir);

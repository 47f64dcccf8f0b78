// What every benchmark driver shares: its one result format (rows of the table that
// bench/run-benchmarks puts together), the statistics, and the quick smoke mode.
#pragma once

#include <string>
#include <vector>

// One row: a figure, our side and the reference measured in the same run, their
// ratio and the goal it is held to.
struct ResultRow {
  std::string figure;
  std::string ours;
  std::string reference;
  std::string ratio;
  std::string goal;
  bool met;
};

// Prints the row on standard output as a Markdown table row.
void PrintRow(const ResultRow& row);

// "--smoke" among the arguments: a few iterations only, so the test suite can see
// that the driver still builds and runs. Its figures mean nothing.
bool SmokeRun(int argc, char** argv);

double Median(std::vector<double> values);
// The value below which `fraction` of the values lie (nearest rank).
double Percentile(std::vector<double> values, double fraction);

std::string Fixed(double value, int decimals);
// "1.23 x"
std::string RatioText(double ratio);

// Stops the driver with a message on standard error: the figure could not be taken.
[[noreturn]] void Fail(const std::string& why);

// The start-up reference: the least a C++ program on this toolchain does to show
// something, one line through the standard library.

#include <iostream>

int main() { std::cout << "ready" << std::endl; }

// Well-formed scripts decoded from fuzz bytes: every choice of the generator
// takes the next byte, so the fuzzer's mutations become structural changes
// of a program that always compiles, never divides by zero, indexes its
// arrays only inside them and ends after a bounded number of steps (loop
// counts and backward jumps are counted by construction).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// The program as prompt lines: each line holds whole statements with balanced
// blocks, so it can be compiled on its own or as part of one text.
std::vector<std::string> generateProgram(const uint8_t* data, size_t size);

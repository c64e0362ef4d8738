// A GoogleTest environment that starts the library's runtime (process-wide locks, thread state,
// the sockets layer, the character-set registry) once before the tests of a program and ends it
// after them. A program opts in with one line in one of its files:
//
//   [[maybe_unused]] static const bool started = quarn::test::add_runtime_environment();
#pragma once

namespace quarn::test {

// Registers the environment with GoogleTest; returns true.
bool add_runtime_environment();

}  // namespace quarn::test

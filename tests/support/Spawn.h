#pragma once
// Runs a program (the real korrbsl, srec_cat, ...) as a user would, without a shell, and
// collects its output and exit status. SpawnPosix.cpp and SpawnWin32.cpp do the starting.

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace korrtest {

struct SpawnResult {
    int status = -1;  // exit status; -1 when the program could not run or did not exit
    std::string out;  // with SpawnCombined: stdout and stderr together, as a terminal shows them
    std::string err;
};

// env: "KEY=VALUE" entries added to (or replacing those of) this process's environment.
SpawnResult Spawn(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env = {});

// Like Spawn, started in `folder`.
SpawnResult SpawnIn(const std::string& folder, const std::string& program,
                    const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// Like Spawn, with stderr going where stdout goes: out holds both in the order written.
SpawnResult SpawnCombined(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& env = {});

// The environment entries that point the program's data folder (its log, kept settings) at
// `folder`/Korrin/KorrBSL, whatever the platform takes it from.
std::vector<std::string> DataHomeEnvironment(const std::string& folder);

namespace detail {

// `base` with the "KEY=VALUE" entries of extra added or put in place.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& base,
                                         const std::vector<std::string>& extra);
// This process's environment with them.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra);

SpawnResult Run(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& env, bool combined, const std::string& folder = "");

}  // namespace detail

}  // namespace korrtest

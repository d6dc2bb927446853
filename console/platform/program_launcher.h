// Starts another program, detached, with an argument list and no shell.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts the program file (a path: no search of PATH) with args as argv[1..], in a
    // session of its own, adopted by init, with none of our descriptors beyond 0 to 2;
    // does not wait for it. False when it could not be started (missing, not executable).
    virtual bool start(const std::string &program, const std::vector<std::string> &args) = 0;
};

std::unique_ptr<ProgramLauncher> CreateProgramLauncher();

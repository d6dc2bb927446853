// Starts another program, detached, with an argument list and no shell.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ProgramLauncher {
public:
    virtual ~ProgramLauncher() = default;
    // Starts program with args (argv[1..]); does not wait for it. False when it could
    // not be started.
    virtual bool start(const std::string &program, const std::vector<std::string> &args) = 0;
};

std::unique_ptr<ProgramLauncher> CreateProgramLauncher();

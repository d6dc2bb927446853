/*
 * Forks a child that enters dir and sends itself SIGSEGV, then reports whether its status shows a
 * core dump; a failed chdir exits with 1 and gives false.
 */
#include "core_dumps.h"

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

bool SystemWritesCoreFiles(const char *dir)
{
    const pid_t control = ::fork();
    if (control == 0) {
        if (::chdir(dir) == 0)
            ::kill(::getpid(), SIGSEGV);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(control, &status, 0);
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove(e.path(), ec);
    return WIFSIGNALED(status) && WCOREDUMP(status);
}

}  // namespace testsupport

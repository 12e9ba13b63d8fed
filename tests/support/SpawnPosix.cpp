/*
 * Starts a program with posix_spawn and sends its stdout and stderr to files in a fresh TempDir.
 * It waits for the program, then reads those files back into a SpawnResult. The child's
 * environment is this process's environ merged with the caller's entries through EnvironmentWith.
 * Pointers turns the argument and environment strings into the null-terminated char* arrays that
 * posix_spawn takes.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include "support/Spawn.h"
#include "support/TempDir.h"

extern char** environ;

namespace korrtest {

namespace {

// The pointers borrow each string's buffer, so the vector of strings must outlive the array and
// stay unchanged until posix_spawn has used it.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (const std::string& s : strings) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::vector<std::string> detail::EnvironmentWith(const std::vector<std::string>& extra) {
    std::vector<std::string> current;
    for (char** e = environ; *e != nullptr; ++e) current.emplace_back(*e);
    return EnvironmentWith(current, extra);
}

std::vector<std::string> DataHomeEnvironment(const std::string& folder) {
    return {"XDG_DATA_HOME=" + folder};
}

SpawnResult detail::Run(const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, bool combined,
                        const std::string& folder) {
    TempDir dir;
    const std::string outPath = dir.File("stdout");
    const std::string errPath = dir.File("stderr");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order added, so fd 1 is open on the stdout file before
    // the dup2 below copies it.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    if (combined) {
        // Both descriptors then share one open file and offset, so out holds both streams
        // interleaved as written.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
    }
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // argv[0] is the program path as given; posix_spawn does not search PATH, so program must be a
    // path.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv = Pointers(argStrings);
    const std::vector<std::string> envStrings = EnvironmentWith(env);
    std::vector<char*> envp = Pointers(envStrings);

    SpawnResult result;
    pid_t pid = 0;
    const int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // On a failed start no files are read and status stays -1.
    if (r != 0) return result;
    int status = 0;
    // A child killed by a signal does not satisfy WIFEXITED, so status stays -1.
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    // The files are read only after the child has exited; dir deletes them when Run returns.
    result.out = ReadFile(outPath);
    if (!combined) result.err = ReadFile(errPath);
    return result;
}

}  // namespace korrtest

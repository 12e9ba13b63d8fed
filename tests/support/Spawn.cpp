/*
 * Three public calls pass their arguments to detail::Run, which differs per platform; they differ
 * only in whether stderr joins stdout and whether a start folder is given. EnvironmentWith is the
 * shared merge that each platform's Run uses to build the child's environment.
 */
#include "support/Spawn.h"

namespace korrtest {

SpawnResult Spawn(const std::string& program, const std::vector<std::string>& args,
                  const std::vector<std::string>& env) {
    return detail::Run(program, args, env, false);
}

SpawnResult SpawnIn(const std::string& folder, const std::string& program,
                    const std::vector<std::string>& args, const std::vector<std::string>& env) {
    return detail::Run(program, args, env, false, folder);
}

SpawnResult SpawnCombined(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& env) {
    return detail::Run(program, args, env, true);
}

std::vector<std::string> detail::EnvironmentWith(const std::vector<std::string>& base,
                                                 const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (const std::string& entry : base) {
        // The key keeps its '=', so "PATH=/bin" gives "PATH=". An entry with no '=' gives an empty
        // key, since npos + 1 wraps to 0, and that key prefixes every extra entry.
        const std::string key = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        // Because the test includes the '=', "PATHX=1" in extra does not displace "PATH=/bin".
        for (const std::string& x : extra) replaced = replaced || x.rfind(key, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    // Replacements are not put where the old entry stood; they all go after the kept entries, in
    // extra's order.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

}  // namespace korrtest

/*
 * Gives each test a newly created folder under the system temp directory, named "korrtest-" plus a
 * random number. The folder is deleted with everything in it when the TempDir is destroyed.
 * Copying is disabled, so only one object ever removes a given folder. ReadFile and WriteFile move
 * whole files as bytes.
 */
#pragma once
// A temporary folder for one test, removed afterwards.

#include <cstdlib>
#include <filesystem>
#include <random>
#include <fstream>
#include <sstream>
#include <string>

namespace korrtest {

class TempDir {
  public:
    // A new folder of its own, readable by this user only where the system has such modes.
    TempDir() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        // create_directory returns false when the name already exists, so a clash just draws
        // another number. After 100 failures the process aborts.
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                base / ("korrtest-" + std::to_string(random() % 1000000000u));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                // A failure to restrict permissions is ignored; the folder is still used.
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
                path_ = candidate;
                return;
            }
        }
        std::abort();
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if removal fails.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::string ReadFile(const std::string& path) {
    // Binary mode keeps CR LF as written; Win32 Run strips them itself.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened yields nothing to copy, so the result is an empty string.
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace korrtest

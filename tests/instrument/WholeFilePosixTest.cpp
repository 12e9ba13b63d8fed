// The settings file on POSIX systems: owner-only, and whole or not at all when the write fails
// at any step.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>

#include "instrument/InfoFileFixture.h"

namespace {

using korr::Korr_protocol;

TEST(InfoFileWriteSafety, FileIsTheOwnersAloneEvenWhenItWasOpenBefore) {
    korrtest::TempDir dir;
    const std::string path = dir.File("s.txt");
    korrtest::WriteFile(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    Korr_protocol p(nullptr);
    korrtest::FillTr30(p);
    ASSERT_EQ(p.WriteInfoFile(path.c_str()), 1);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(InfoFileWriteSafety, FailedWriteLeavesTheOldFileAsItWas) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    korrtest::TempDir dir;
    const std::string path = dir.File("s.txt");
    korrtest::WriteFile(path, "good settings");
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);  // no new file can be made beside it
    Korr_protocol p(nullptr);
    korrtest::FillTr30(p);
    EXPECT_EQ(p.WriteInfoFile(path.c_str()), -EACCES);
    ::chmod(dir.Path().c_str(), 0700);
    EXPECT_EQ(korrtest::ReadFile(path), "good settings");
}

// A write that fails part way (here the file-size limit, as a full disk would) leaves the old
// file whole and no temporary file behind.
TEST(InfoFileWriteSafety, WriteFailingPartWayLeavesTheOldFileAsItWas) {
    korrtest::TempDir dir;
    const std::string path = dir.File("s.txt");
    const std::string old(300, 'o');
    korrtest::WriteFile(path, old);
    Korr_protocol p(nullptr);
    korrtest::FillTr30(p);
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const int32_t r = p.WriteInfoFile(path.c_str());
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(r, -EFBIG);
    EXPECT_EQ(korrtest::ReadFile(path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(InfoFileWriteSafety, FailedRenameLeavesNoTemporaryFile) {
    korrtest::TempDir dir;
    const std::string path = dir.File("taken");
    std::filesystem::create_directory(path);
    korrtest::WriteFile(path + "/inside", "x");
    Korr_protocol p(nullptr);
    korrtest::FillTr30(p);
    EXPECT_EQ(p.WriteInfoFile(path.c_str()), -EISDIR);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                            std::filesystem::directory_iterator()),
              1);
}

}  // namespace

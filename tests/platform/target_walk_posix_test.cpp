// Which links on the way to a target are followed: the runner's own, the folder owner's, and any
// in a folder that only its owner may write; never another user's where others may write.
#include "platform/target_walk_posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/target_file.hpp"
#include "support/files.hpp"

namespace tolmex {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

constexpr uid_t kOther = 65534;

// A link at `at` to `to`, owned by `owner`.
void linkOwnedBy(const fs::path& to, const fs::path& at, uid_t owner) {
    fs::create_symlink(to, at);
    ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
}

TargetProblem walked(const fs::path& path, std::string* name = nullptr) {
    WalkedTarget target;
    const TargetProblem problem = walkTarget(path.string(), target);
    if (name != nullptr) *name = target.name;
    if (target.entry >= 0) ::close(target.entry);
    if (target.folder >= 0) ::close(target.folder);
    return problem;
}

class TargetWalk : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links that belong to another user";
        ::chmod(dir.path().c_str(), 0755);
        fs::create_directory(victim);
        writeFile(victim / "secret", "root's\n");
    }
    TempDir dir;
    fs::path victim = dir / "root";
};

// A folder of the board's group (group-writable, setgid, not sticky) and a shared one like /tmp:
// another user's link there is refused, as the last part and as a folder on the way, whatever
// fs.protected_symlinks says; the runner's own and the folder owner's are followed.
TEST_F(TargetWalk, AnotherUsersLinkWhereOthersMayWriteIsRefused) {
    struct Case {
        unsigned folderMode;
        uid_t linkOwner;
        TargetProblem problem;
    };
    const Case cases[] = {
        {02775, kOther, TargetProblem::LinkRefused}, {01777, kOther, TargetProblem::LinkRefused},
        {0777, kOther, TargetProblem::LinkRefused},  {02775, 0, TargetProblem::None},
        {01777, 0, TargetProblem::None},             {0755, kOther, TargetProblem::None},
    };
    int number = 0;
    for (const Case& c : cases) {
        const fs::path board = dir / ("board" + std::to_string(++number));
        fs::create_directory(board);
        ::chmod(board.c_str(), c.folderMode);
        linkOwnedBy(victim / "secret", board / "news.bbs", c.linkOwner);
        linkOwnedBy(victim, board / "folder", c.linkOwner);
        std::string name;
        EXPECT_EQ(walked(board / "news.bbs", &name), c.problem) << std::oct << c.folderMode << " " << c.linkOwner;
        if (c.problem == TargetProblem::None) {
            EXPECT_EQ(name, "secret");
        }
        EXPECT_EQ(walked(board / "folder" / "secret"), c.problem) << std::oct << c.folderMode << " " << c.linkOwner;
        // Deeper on the way too.
        EXPECT_EQ(walked(board / "folder" / ".." / "root" / "secret"), c.problem);
    }
}

// The folder owner's link is followed even where others may write: only they or root could
// have made it. A link in a folder the runner owns alone is always followed.
TEST_F(TargetWalk, TheFolderOwnersLinkIsFollowed) {
    const fs::path theirs = dir / "theirs";
    fs::create_directory(theirs);
    ::chown(theirs.c_str(), kOther, kOther);
    ::chmod(theirs.c_str(), 0777);
    linkOwnedBy(victim / "secret", theirs / "news.bbs", kOther);
    EXPECT_EQ(walked(theirs / "news.bbs"), TargetProblem::None);
}

// Through the whole target writer: a member of the board's group plants a link to root's file;
// root's run refuses, and the file is neither replaced nor handed over.
TEST_F(TargetWalk, TheTargetWriterRefusesAPlantedLink) {
    const fs::path board = dir / "bbs";
    fs::create_directory(board);
    ::chown(board.c_str(), 0, kOther);
    ::chmod(board.c_str(), 02775);
    linkOwnedBy(victim / "secret", board / "news.bbs", kOther);
    fs::create_directory(dir / "user");
    ::chown((dir / "user").c_str(), kOther, kOther);
    ::chmod(dir.path().c_str(), 01777);
    linkOwnedBy(victim, dir / "ab", kOther);
    for (const fs::path& target : {board / "news.bbs", dir / "ab" / "secret"}) {
        TargetFile file;
        EXPECT_EQ(file.open(target.string()), TargetProblem::LinkRefused) << target;
    }
    EXPECT_EQ(readFile(victim / "secret"), "root's\n");
    ::chmod(dir.path().c_str(), 0755);
}

// Names the walk cannot take to a file.
TEST(TargetWalkNames, FoldersLoopsAndMissingParts) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    writeFile(dir / "file", "x");
    fs::create_symlink("folder/", dir / "to-folder");
    fs::create_symlink("/", dir / "to-root");
    fs::create_symlink("self", dir / "self");
    struct Case {
        fs::path path;
        TargetProblem problem;
    };
    const Case cases[] = {
        {dir / "folder", TargetProblem::Directory},
        {dir / "to-folder", TargetProblem::Directory},
        {dir / "to-root", TargetProblem::Directory},
        {dir / "self", TargetProblem::LinkLoop},
        {dir / "file" / "x.bbs", TargetProblem::MissingFolder},
        {dir / "missing" / "x.bbs", TargetProblem::MissingFolder},
        {dir / "new.bbs", TargetProblem::None},
        {dir / "folder" / ".." / "file", TargetProblem::None},
        {dir.path().string() + "//folder/./new.bbs", TargetProblem::None},
    };
    for (const Case& c : cases) EXPECT_EQ(walked(c.path), c.problem) << c.path;
}

}  // namespace
}  // namespace tolmex

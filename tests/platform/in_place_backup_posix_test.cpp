// The in-place backup is put back only into the very target it was made of, and only when no
// one could have planted or linked it.
#include "platform/in_place_backup_posix.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "support/files.hpp"

namespace tolmex {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

class BackupTest : public ::testing::Test {
public:
    void SetUp() override {
        fs::create_directory(own);
        ::chmod(own.c_str(), 0700);
        writeFile(dir / "news.bbs", "old content\r\n");
        privateFolder = ::open(own.c_str(), O_RDONLY | O_DIRECTORY);
        folder = ::open(dir.path().c_str(), O_PATH | O_DIRECTORY);
        target = ::open((dir / "news.bbs").c_str(), O_RDWR);
        identity = identityOf(target, folder, "news.bbs");
    }
    void TearDown() override {
        ::close(target);
        ::close(folder);
        ::close(privateFolder);
    }
    // A backup of the old content, then the target cut short as by a kill while copying.
    void keepThenCut() {
        ASSERT_TRUE(keepBackup(privateFolder, target, identity));
        ASSERT_EQ(::ftruncate(target, 0), 0);
        ASSERT_EQ(::pwrite(target, "new, cut", 8, 0), 8);
    }
    fs::path backup() const { return own / backupName(identity); }
    unsigned modeOfBackup() const {
        struct stat info {};
        ::stat(backup().c_str(), &info);
        return info.st_mode & 07777;
    }

    TempDir dir;
    fs::path own = dir / "own";
    int privateFolder = -1, folder = -1, target = -1;
    TargetIdentity identity;
};

TEST_F(BackupTest, AKilledRunsBackupIsPutBackAndRemoved) {
    EXPECT_EQ(repairFromBackup(privateFolder, target, identity), Repair::Nothing);
    keepThenCut();
    EXPECT_EQ(modeOfBackup(), 0600u);
    EXPECT_EQ(repairFromBackup(privateFolder, target, identity), Repair::Restored);
    EXPECT_EQ(readFile(dir / "news.bbs"), "old content\r\n");
    EXPECT_FALSE(fs::exists(backup()));
    EXPECT_FALSE(fs::exists(backup().string() + ".part"));
}

// Each way a file of the backup's name can fail to be this target's: not put back, removed.
TEST_F(BackupTest, ABackupOfAnotherFileOrLinkedElsewhereIsRemovedNotPutBack) {
    const std::function<void(BackupTest&)> spoil[] = {
        [](BackupTest& t) { fs::create_hard_link(t.backup(), t.dir / "second-name"); },
        [](BackupTest& t) { ::chmod(t.backup().c_str(), 0644); },
        [](BackupTest& t) { t.identity.name = "other.bbs"; },                 // reached by another name
        [](BackupTest& t) { t.identity.bornSeconds += 1; },                   // a new file on a reused inode
        [](BackupTest& t) { t.identity.folderInode += 1; },                   // in another folder
        [](BackupTest& t) { writeFile(t.backup(), "not a backup\n"); },
    };
    int number = 0;
    for (const auto& how : spoil) {
        TearDown();
        fs::remove_all(own);
        fs::remove(dir / "second-name");
        SetUp();
        keepThenCut();
        how(*this);
        EXPECT_EQ(repairFromBackup(privateFolder, target, identity), Repair::Removed) << number;
        EXPECT_EQ(readFile(dir / "news.bbs"), "new, cut") << number;
        EXPECT_FALSE(fs::exists(backup())) << number++;
    }
}

// A file of the backup's name that is not the user's is neither trusted nor removed.
TEST_F(BackupTest, SomeoneElsesFileIsLeftAndRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
    keepThenCut();
    ASSERT_EQ(::chown(backup().c_str(), 65534, 65534), 0);
    EXPECT_EQ(repairFromBackup(privateFolder, target, identity), Repair::Untrusted);
    EXPECT_EQ(readFile(dir / "news.bbs"), "new, cut");
    EXPECT_TRUE(fs::exists(backup()));
}

TEST_F(BackupTest, TheIdentityHoldsTheBirthTimeWhereTheFileSystemKeepsOne) {
    struct statx born {};
    ASSERT_EQ(::statx(target, "", AT_EMPTY_PATH, STATX_BTIME, &born), 0);
    if ((born.stx_mask & STATX_BTIME) == 0) GTEST_SKIP() << "this file system keeps no birth time";
    EXPECT_EQ(identity.bornSeconds, born.stx_btime.tv_sec);
    // Written over, the file keeps it.
    ASSERT_EQ(::pwrite(target, "x", 1, 0), 1);
    const TargetIdentity again = identityOf(target, folder, "news.bbs");
    EXPECT_EQ(again.bornSeconds, identity.bornSeconds);
    EXPECT_EQ(again.bornNanoseconds, identity.bornNanoseconds);
    EXPECT_EQ(backupHeader(again, 1, 2), backupHeader(identity, 1, 2));
}

}  // namespace
}  // namespace tolmex

// The programs' private files: created afresh whatever was planted at their name, read back only
// while the name still holds the file written, and a Temp folder that anyone else may write into
// or that another user owns is not used.
#include "private_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "test_support.h"

namespace common {
namespace {

namespace fs = std::filesystem;
using platform::ReadFile;

// The user that files and folders are given to in the cases that change ownership. chown is only
// attempted when running as root.
constexpr uid_t kOtherUser = 65534;

class PrivateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the Xs in place with a unique suffix and creates the folder. secret_ is the
    // file that planted links point at, and its contents must survive every case.
    char pattern[] = "/tmp/private-files-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = std::string(pattern) + "/";
    secret_ = dir_ + "secret";
    std::ofstream(secret_) << "secret";
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string dir_, secret_;
};

// After each plant and a write, the secret must be unchanged. The name must hold a fresh regular
// file with mode 0600 and one link, whose inode matches the identity recorded at creation.
TEST_F(PrivateFilesTest, CreationNeverWritesThroughWhatWasPlantedAtTheName) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> plant;
  } cases[] = {
      {"symbolic link", [&](const std::string& at) { fs::create_symlink(secret_, at); }},
      {"hard link", [&](const std::string& at) { fs::create_hard_link(secret_, at); }},
      {"FIFO", [](const std::string& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
      {"file of the same name", [](const std::string& at) { std::ofstream(at) << "old"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "tp1.dtf";
    // The plant runs before CreatePrivateStream, so creation must set aside whatever already sits
    // at the name instead of opening through it.
    c.plant(path);
    FileIdentity identity;
    std::FILE* file = CreatePrivateStream(path, &identity);
    ASSERT_NE(file, nullptr) << std::strerror(errno);
    std::fputs("contact data", file);
    std::fclose(file);
    EXPECT_EQ(ReadFile(secret_), "secret");
    struct stat written{};
    ASSERT_EQ(::lstat(path.c_str(), &written), 0);
    EXPECT_TRUE(S_ISREG(written.st_mode));
    EXPECT_EQ(written.st_mode & 0777, 0600u);
    // A single link shows that a planted hard link to the secret was not reused.
    EXPECT_EQ(written.st_nlink, 1u);
    EXPECT_EQ(written.st_ino, identity.inode);
    EXPECT_EQ(ReadFile(path), "contact data");
    // Removed so the next case plants at a free name.
    fs::remove(path);
  }
}

// The file is written, then the name is changed. Opening succeeds only for the untouched file.
// Otherwise it fails with ESTALE, or with ENOENT when the name is gone.
TEST_F(PrivateFilesTest, AFileIsReadBackOnlyWhileItsNameHoldsTheFileWritten) {
  // Only root can chown. Without root, the given-away case changes nothing and so expects a
  // successful read.
  const bool root = ::geteuid() == 0;
  const struct {
    const char* name;
    std::function<void(const std::string&)> swap;  // what happens at the name after the writing
    int error;                                      // 0: the file written is read
  } cases[] = {
      {"untouched", [](const std::string&) {}, 0},
      {"symbolic link", [&](const std::string& at) { fs::remove(at); fs::create_symlink(secret_, at); }, ESTALE},
      {"hard link", [&](const std::string& at) { fs::remove(at); fs::create_hard_link(secret_, at); }, ESTALE},
      {"FIFO", [](const std::string& at) { fs::remove(at); ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }, ESTALE},
      {"another file renamed over it",
       [&](const std::string& at) {
         std::ofstream(dir_ + "other") << "forged";
         fs::rename(dir_ + "other", at);
       },
       ESTALE},
      {"folder", [](const std::string& at) { fs::remove(at); fs::create_directory(at); }, ESTALE},
      {"given to another user", [root](const std::string& at) {
         if (root) {
           ASSERT_EQ(::chown(at.c_str(), kOtherUser, -1), 0);
         }
       },
       root ? ESTALE : 0},
      {"removed", [](const std::string& at) { fs::remove(at); }, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ + "merge1.dat";
    FileIdentity identity;
    std::FILE* out = CreatePrivateStream(path, &identity);
    ASSERT_NE(out, nullptr);
    std::fputs("ours", out);
    std::fclose(out);
    c.swap(path);
    // Cleared so the check below sees only what this open sets.
    errno = 0;
    std::FILE* in = OpenPrivateStream(path, identity);  // a FIFO would block here if waited on
    if (c.error == 0) {
      ASSERT_NE(in, nullptr) << std::strerror(errno);
      char text[16] = {};
      EXPECT_EQ(std::fread(text, 1, sizeof text - 1, in), 4u);
      EXPECT_STREQ(text, "ours");
      std::fclose(in);
    } else {
      EXPECT_EQ(in, nullptr);
      EXPECT_EQ(errno, c.error);
      if (in != nullptr) std::fclose(in);
    }
    // remove_all, because the folder case leaves a directory at the name.
    fs::remove_all(path);
  }
  // A file this program never wrote is not read either.
  EXPECT_EQ(OpenPrivateFile(secret_, FileIdentity{}), -1);
  EXPECT_EQ(errno, ESTALE);
}

// The cases show the rule. A folder is used only if the caller owns it and neither the group nor
// others may write it. Through a symbolic link, the target folder is what is judged.
TEST_F(PrivateFilesTest, ATempFolderOthersMayWriteOrAnotherUserOwnsIsNotUsed) {
  const std::string fallback = dir_ + "bin/";
  fs::create_directory(fallback);
  const struct {
    const char* name;
    fs::perms mode;
    bool otherOwner;  // root only
    bool linked;      // Temp is a symbolic link to the folder
    bool used;
  } cases[] = {
      {"own, 0700", fs::perms::owner_all, false, false, true},
      {"own, 0755", fs::perms(0755), false, false, true},
      {"writable by all, 0777", fs::perms::all, false, false, false},
      {"writable by the group, 0770", fs::perms(0770), false, false, false},
      {"as /tmp, 1777", fs::perms(01777), false, false, false},
      {"owned by another user, 0700", fs::perms::owner_all, true, false, false},
      {"owned by another user, 0755", fs::perms(0755), true, false, false},
      {"a link to a folder of one's own", fs::perms::owner_all, false, true, true},
      {"a link to a folder writable by all", fs::perms::all, false, true, false},
      {"a link to another user's folder", fs::perms::owner_all, true, true, false},
  };
  for (const auto& c : cases) {
    // These cases need chown to another user, so they are skipped without root.
    if (c.otherOwner && ::geteuid() != 0) continue;  // only root can give a folder away
    SCOPED_TRACE(c.name);
    const std::string folder = dir_ + "folder";
    const std::string temp = dir_ + "Temp";
    fs::create_directory(folder);
    fs::permissions(folder, c.mode);
    if (c.otherOwner) {
      ASSERT_EQ(::chown(folder.c_str(), kOtherUser, -1), 0);
    }
    // Temp is either a symbolic link to folder or folder itself renamed, so each mode is checked
    // both directly and through a link.
    if (c.linked)
      fs::create_directory_symlink(folder, temp);
    else
      fs::rename(folder, temp);
    EXPECT_EQ(PrivateTempFolder(temp + "/", fallback), c.used ? temp + "/" : fallback);
    // Both names are cleared so the next case can create them again. After a rename only temp
    // exists, and removing the absent folder is harmless.
    fs::remove_all(temp);
    fs::remove_all(folder);
  }
  // A missing folder gives the fallback, and so does a Temp that is the fallback itself.
  EXPECT_EQ(PrivateTempFolder(dir_ + "missing/", fallback), fallback);
  EXPECT_EQ(PrivateTempFolder(fallback, fallback), fallback);
}

}  // namespace
}  // namespace common

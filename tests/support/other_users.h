// Test support: commands run as other users of the machine, members of one group, for the tests
// of a catalogue that several users share. Only root can start a process as another user; where
// the suite does not run as root the tests that need it skip, saying why. The users need no
// entry in /etc/passwd: a process is who its ids say it is.
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

namespace kv::testing {

struct OtherUser {
  uid_t uid;
  gid_t gid;
  mode_t umask;
};

// Two members of one group, and a user outside it.
inline constexpr gid_t kSharedGroup = 61000;
inline constexpr OtherUser kMemberA{61001, kSharedGroup, 002};
inline constexpr OtherUser kMemberB{61002, kSharedGroup, 022};

// Runs `command` with /bin/sh in `directory` as `user` (its group the only one it is in, its
// umask set); gives the exit status, -1 when a signal ended it.
inline int run_as(const OtherUser& user, const std::filesystem::path& directory,
                  const std::string& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    const gid_t groups[] = {user.gid};
    if (chdir(directory.c_str()) != 0 || setgroups(1, groups) != 0 ||
        setresgid(user.gid, user.gid, user.gid) != 0 ||
        setresuid(user.uid, user.uid, user.uid) != 0) {
      _exit(126);
    }
    umask(user.umask);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int raw = 0;
  if (pid < 0 || waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Why the tests cannot run the programs as other users here, or nothing when they can: not root,
// or the programs or `directory` out of those users' reach (a parent directory they may not
// search).
inline std::string why_no_other_users(const std::filesystem::path& directory,
                                      const std::string& programs) {
  if (geteuid() != 0) return "the suite does not run as root: no process can become another user";
  // run_as enters the directory before it becomes the user: the user's own way to it is tried
  // by its full path, as the tests' commands name their files.
  const int status = run_as(kMemberA, directory,
                            "cd '" + std::filesystem::absolute(directory).string() +
                                "' || exit 126; test -x '" + programs + "/kvtrack-util'");
  if (status == 126) {
    return directory.string() + " is out of another user's reach (a parent directory that user " +
           "may not search)";
  }
  if (status != 0) return "the programs in " + programs + " cannot be run by another user";
  return {};
}

// The permission bits and the group of a file.
struct ModeAndGroup {
  mode_t mode;
  gid_t group;
  bool operator==(const ModeAndGroup&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const ModeAndGroup& m) {
  return out << "mode 0" << std::oct << m.mode << std::dec << ", group " << m.group;
}
inline ModeAndGroup mode_and_group(const std::filesystem::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return {0, 0};
  return {static_cast<mode_t>(st.st_mode & 07777), st.st_gid};
}

}  // namespace kv::testing

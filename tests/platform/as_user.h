// Runs a piece of a test as another user: in a child process that becomes that user, so the test
// process itself stays root.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace zx::testing {

// `f` run by user `uid` of group `gid`, a member of `groups`, in a child process; what it returns
// ("cannot become the user" when the child cannot).
inline std::string runAsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                             const std::function<std::string()>& f) {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string result = "cannot become the user";
    if (::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0) result = f();
    if (::write(out[1], result.data(), result.size()) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(out[1]);
  std::string result;
  char buf[256];
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) result.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

}  // namespace zx::testing

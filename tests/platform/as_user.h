// Runs a piece of a test in a child process (as another user, or with limits of its own), so the
// test process itself stays as it was.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace zx::testing {

// `f` run in a child process, after `become` has succeeded there (`refused`: what is returned
// when it has not); what it returns.
inline std::string runInChild(const std::function<std::string()>& f, const std::function<bool()>& become = {},
                              const std::string& refused = "cannot become the user") {
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string result = refused;
    if (!become || become()) result = f();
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

// `f` run by user `uid` of group `gid`, a member of `groups`, in a child process; what it returns
// ("cannot become the user" when the child cannot).
inline std::string runAsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                             const std::function<std::string()>& f) {
  return runInChild(f, [&] { return ::setgroups(groups.size(), groups.data()) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0; });
}

}  // namespace zx::testing

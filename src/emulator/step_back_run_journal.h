// The open journal of one run's step-back folder: the file that says, for the next start after
// the run's death, where the user's files that an undo has under way belong.
//
// The journal (its bytes: step_back_journal.h) is made with the run's folder, new (never a file
// that stands at its name), with room for its records taken then, so that a record needs no more
// of the disk. It records, before an undo moves or sets a user's file aside, where that file
// stands (`at`) and the user's name it belongs at, and that it is done (it left that place, or is
// no longer the user's) once it is; a backup that a message names as kept for the user; and an
// entry made beside a user's name for the run's own work. The backups of the DOS calls that went
// through are not recorded: a dead run's finished work stays as the program left it, and its
// backups go as at a normal end. Paths are kept relative to the program folder.
//
// Every record goes through one call, journaled(): its records are written ahead of an act, the
// act is done, and each record is then settled as it says. A backup named to the user as kept is
// recorded by keep(). Nothing else writes a record.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "emulator/step_back_host_calls.h"
#include "emulator/step_back_journal.h"
#include "foundation/program_folder.h"
#include "platform/file_identity.h"
#include "platform/host.h"

namespace zx {

class StepBackJournal {
 public:
  // The journal's name in its run's folder.
  static constexpr const char* kName = "journal";

  // The run's folder, opened for a record (`make`: made when missing): the open folder, or none
  // with the errno (and `couldNotTell` when whether it is there is not known).
  struct Folder {
    host::FileDescriptor dir;
    int error = 0;
    bool couldNotTell = false;
  };
  using OpenFolder = std::function<Folder(bool make)>;
  // Whether a folder of the run's stands to record in without making one.
  using HasFolder = std::function<bool()>;

  // `host` is the run's host calls (looked at on each call: a test may replace them).
  StepBackJournal(const StepBackHostCalls& host, ProgramFolder programFolder, OpenFolder openFolder,
                  HasFolder hasFolder);
  StepBackJournal(const StepBackJournal&) = delete;
  StepBackJournal& operator=(const StepBackJournal&) = delete;

  // Makes the journal new in the open folder `dir` (before the folder has its name), with its
  // room: 0, or the errno.
  int make(int dir);
  // The journal just made in the open folder `dir` goes (its folder did not become the run's).
  void unmake(int dir);
  // A new folder starts a new journal: nothing is recorded or named any more.
  void forget();
  // At the run's end: the very journal made goes from the open folder `dir`, unless a record is
  // still open or a backup named (the next start then sets right from it what is the user's).
  void removeIfSettled(int dir);

  // ---- an act under the journal -----------------------------------------------------------------
  // What becomes of an entry's record once its act is over.
  enum class Settle { Stays, DoneOnSuccess, DoneOnFailure };
  // One record of an act: written ahead of it (`kind` journal::kAt: a user's file the act moves,
  // which belongs at `user`; journal::kScrap: an entry made only for the run's own work outside
  // its folder, a folder made beside a name or a copy written there, which a start after the run's
  // death removes; without `make` a folder that does not stand yet is not made for it), or, with
  // no `kind`, written by an earlier act and only settled by this one.
  struct Entry {
    const char* kind = nullptr;
    std::filesystem::path at, user;
    bool make = false;
    Settle settle = Settle::DoneOnSuccess;
  };
  // The entry of a record that an earlier act wrote, done once this act succeeds.
  static Entry settled(std::filesystem::path at) {
    Entry e;
    e.at = std::move(at);
    return e;
  }
  // What an act under the journal came to: `unwritten`, the errno of a record that could not be
  // written (the act was then not done); else `error`, the act's own (0: done).
  struct Result {
    int unwritten = 0;
    int error = 0;
    int first() const { return unwritten != 0 ? unwritten : error; }
  };
  struct NothingMore {
    void operator()() const {}
  };
  // The one way from an undo's moves to the journal: the entries are recorded in order, then `act`
  // (0, or its errno) is done, then each entry is settled as it says. A record that cannot be
  // written stops it before the act: `unwritten` runs then, and the entries recorded before that
  // one are done.
  template <class Act, class Unwritten = NothingMore>
  Result journaled(std::initializer_list<Entry> entries, Act&& act, Unwritten&& unwritten = {}) {
    for (auto j = entries.begin(); j != entries.end(); ++j) {
      if (j->kind == nullptr) continue;
      if (const int e = record(j->kind, j->at, j->user, j->make); e != 0) {
        unwritten();
        for (auto before = entries.begin(); before != j; ++before)
          if (before->kind != nullptr) done(before->at);
        return {e, 0};
      }
    }
    Result r;
    r.error = act();
    const Settle ends = r.error == 0 ? Settle::DoneOnSuccess : Settle::DoneOnFailure;
    for (const Entry& j : entries)
      if (j.settle == ends) done(j.at);
    return r;
  }

  // ---- a backup named to the user ---------------------------------------------------------------
  // A message names the file `at` as kept for the user (the file of `user`, when it is one): it is
  // named from now on, and the journal says where it belongs (a record that cannot be written
  // leaves it named all the same: the message says where it is).
  void keep(const std::filesystem::path& at, const std::filesystem::path& user);
  bool kept(const std::filesystem::path& at) const { return kept_.count(at.string()) != 0; }
  // `at` is no longer named (it went, or it went back to the user): true when it was.
  bool unkeep(const std::filesystem::path& at);
  // Nothing is named any more (the history was reset).
  void unkeepAll();
  // The journal starts over (in its room) once no record is open and nothing is named.
  void dropSettled();

  // ---- a dead run's journal ----------------------------------------------------------------------
  // The journal of the dead run's folder `dir` is replaced, whole, by one that holds `records`
  // alone (written beside it and given its name once it stands on the disk; where that cannot be
  // done, the journal stays as it was).
  static void replace(const StepBackHostCalls& host, int dir, const std::vector<journal::Record>& records);

  // ---- paths as a journal writes them -----------------------------------------------------------
  // A host path as the journal writes it (relative to the program folder; "" when it is not in it),
  // and a path read from a journal as the host path it names ("" when it is not one that a journal
  // writes: absolute, climbing out, with an empty part).
  std::string toJournal(const std::filesystem::path& p) const;
  std::filesystem::path fromJournal(const std::string& rel) const;

 private:
  // Records `kind` for `at` (and `user`) unless that is its open record already: 0, or the errno.
  int record(const char* kind, const std::filesystem::path& at, const std::filesystem::path& user, bool make);
  // The record of `at` is done (nothing when it has none open).
  void done(const std::filesystem::path& at);
  // Writes one record and the header that counts it.
  int write(const char* kind, const std::filesystem::path& at, const std::filesystem::path& user);

  const StepBackHostCalls& host_;
  ProgramFolder programFolder_;
  OpenFolder openFolder_;
  HasFolder hasFolder_;
  // The journal (held open while the folder is the run's own), what identifies it, the records it
  // counts and where the next one goes; the records not done yet (where: kind and the user's
  // name); the files named as kept.
  host::FileDescriptor file_;
  host::FileIdentity id_;
  uint32_t count_ = 0;
  off_t end_ = 0;
  std::map<std::string, std::pair<std::string, std::string>> open_;
  std::set<std::string> kept_;
};

}  // namespace zx

// The whole program over a fresh program folder: the files that start-up needs are copied in,
// and the current folder, which start-up changes, is put back when the rig goes.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/windows/program.h"
#include "foundation/messages.h"
#include "foundation/temp_folder.h"

namespace zx {

struct ProgramRig {
  ProgramRig() : launch(std::filesystem::current_path()) {
    for (const char* f : {"INT_VECT", "bios.zorazire", "default.binf"})
      std::filesystem::copy_file(std::filesystem::path(ZX_BINARY_DIR) / f, dir / f);
  }
  ~ProgramRig() {
    program.reset();
    std::error_code ec;
    std::filesystem::current_path(launch, ec);
  }
  // Start-up with `commandLine`; the program folder becomes the current folder. Messages are
  // recorded in `messages`, or shown in the message window when `recordMessages` is false.
  void start(const std::string& commandLine = "", bool recordMessages = true) {
    program = std::make_unique<Program>(folder, dir.path());
    if (recordMessages) sink.emplace(messages);
    ASSERT_EQ(Main(*program, folder, commandLine), StartupResult::Running);
  }

  std::filesystem::path launch;
  testing::TempFolder dir;
  ProgramFolder folder{dir.path()};
  ScriptedPrompter prompter;
  ScopedPrompter usePrompter{prompter};
  std::unique_ptr<Program> program;
  RecordingMessageSink messages;
  std::optional<ScopedMessageSink> sink;
};

}  // namespace zx

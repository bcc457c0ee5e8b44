#pragma once
// An editor with its status window and an assembler, shown, its questions answered No, its
// messages and prompts scripted: the fixture of the tests that run a compile from the editor.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <string>

#include "assembler/assembler.h"
#include "foundation/messages.h"
#include "foundation/program_folder.h"
#include "foundation/temp_folder.h"
#include "ide/windows/frm_info.h"
#include "ide/windows/frm_main.h"

namespace zx {

class EditorWithStatus : public ::testing::Test {
 protected:
  EditorWithStatus() {
    info = new frmInfo(&editor);
    editor.setCompiler(&assembler, info);
    editor.askSaveChanges = [](const std::string&, const std::string&) { return SaveAnswer::No; };
    editor.show();
  }
  void setText(const std::string& text) { editor.txtInput->setPlainText(QString::fromStdString(text)); }
  // True once the compile running has ended (within `ms`).
  bool waitForCompile(int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (editor.compiling() && t.elapsed() < ms) QTest::qWait(5);
    return !editor.compiling();
  }

  testing::TempFolder dir;
  ProgramFolder folder{dir.path()};
  Assembler assembler;
  frmMain editor{folder};
  frmInfo* info = nullptr;
  RecordingMessageSink messages;
  ScopedMessageSink useMessages{messages};
  ScriptedPrompter prompter;
  ScopedPrompter usePrompter{prompter};
};

}  // namespace zx

// The whole program: start-up shows the editor first and opens the command line where its
// extension sends it, the menus reach the calculators, the chart and the examples, and closing
// the editor ends the program.
#include "app/windows/program.h"
#include "app/windows/program_rig.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QAction>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QListWidget>
#include <QRadioButton>
#include <QScreen>
#include <QGuiApplication>
#include <cstdlib>
#include <QElapsedTimer>
#include <QTest>

#include "emulator/windows/frm_emulation.h"
#include "foundation/messages.h"
#include "foundation/temp_folder.h"
#include "foundation/windows/text_codec.h"
#include "ide/examples.h"
#include "ide/windows/frm_info.h"
#include "ide/windows/frm_main.h"
#include "tools/windows/frm_ascii_chars.h"
#include "tools/windows/frm_base_convertor.h"
#include "tools/windows/frm_evaluator.h"
#include "tools/windows/frm_write_bin_to_floppy.h"
#include "tools/windows/tool_windows.h"
#include "cpu/windows/frm_alu.h"
#include "cpu/windows/frm_flags.h"
#include "tools/windows/frm_extended_viewer.h"
#include "tools/windows/frm_flag_analyzer.h"
#include "tools/windows/frm_fpu.h"
#include "tools/windows/frm_memory.h"
#include "tools/windows/frm_stack.h"
#include "tools/windows/frm_stop_on_condition.h"
#include "tools/windows/frm_vars.h"
#include "tools/windows/frm_color_dialog.h"
#include "tools/windows/frm_symbol_table_viewer.h"
#include "tools/windows/frm_write_bin_to_floppy.h"

namespace zx {
namespace {

namespace fs = std::filesystem;

// Each test gets this fixture on top of the rig's fresh program folder, so menus that open
// examples and command lines that name them find the same sources in every test.
class ProgramTest : public ::testing::Test, public ProgramRig {
 protected:
  // Copies the whole examples folder from the source tree into the program folder, because
  // start-up makes that folder current and the example menus and relative command-line paths
  // resolve against it.
  ProgramTest() { fs::copy(fs::path(ZX_SOURCE_DIR) / "examples", dir / "examples"); }
  // Converts the editor's text to the cp1252 bytes the program works in, so a test can search it
  // with std::string::find.
  std::string editorText() const { return to_cp1252(program->editor()->txtInput->toPlainText()); }
  // Registers are held as int16_t; casting to uint16_t lets a segment such as 0x0700 compare as
  // written, and a register holding -32768 reads here as 0x8000.
  uint16_t reg(int16_t v) const { return static_cast<uint16_t>(v); }
};

// With no command line only the editor is shown, the virtual drive folder is made, the program
// folder becomes current, and no prompt is raised.
TEST_F(ProgramTest, TheEditorIsTheFirstWindowAndTheVirtualDrivesExist) {
  start();
  EXPECT_TRUE(program->editor()->isVisible());
  EXPECT_FALSE(program->emulation()->isVisible());
  EXPECT_FALSE(program->info()->isVisible());
  EXPECT_TRUE(fs::is_directory(dir / "vdrive"));
  EXPECT_EQ(fs::current_path(), dir.path());
  EXPECT_TRUE(prompter.asked.empty());
}

// A .com file is placed at 0700:0100, so its first byte lands at linear 0x0700 * 16 + 0x100 =
// 0x7100 and its third byte, 12h of MOV AX,1234h, at 0x7102.
TEST_F(ProgramTest, CommandLineProgramLoadsIntoTheShownEmulator) {
  // MOV AX, 1234h; HLT
  dir.write("prog.com", std::string("\xB8\x34\x12\xF4", 4));
  start("prog.com");
  EXPECT_TRUE(program->emulation()->isVisible());
  EXPECT_EQ(program->emulator().sOpenedExecutable, (dir / "prog.com").string());
  EXPECT_EQ(reg(program->machine().CS), 0x0700);
  EXPECT_EQ(reg(program->machine().IP), 0x0100);
  EXPECT_EQ(program->machine().MEMORY[0x7100], 0xB8);
  EXPECT_EQ(program->machine().MEMORY[0x7102], 0x12);
}

TEST_F(ProgramTest, CommandLineSourceOpensInTheEditor) {
  // The quotes are part of the command line and must be stripped; the path is relative to the
  // program folder, and an .asm opens in the editor while the emulator stays hidden.
  start("\"examples/2_sample.asm\"");
  EXPECT_FALSE(program->emulation()->isVisible());
  EXPECT_EQ(program->editor()->sOpenedFile(), (dir / "examples" / "2_sample.asm").string());
  EXPECT_NE(editorText().find("sub bx, 250"), std::string::npos);
}

// A missing file is reported once through the prompter and leaves the editor empty rather than
// opening a blank named file.
TEST_F(ProgramTest, MissingCommandLineFileIsReportedAndTheEditorStaysEmpty) {
  start("none.asm");
  // The text carries the program's CRLF between the title line and the path, exactly as the
  // prompter received it.
  EXPECT_EQ(prompter.asked, std::vector<std::string>{"message: file not found:\r\nnone.asm"});
  EXPECT_EQ(editorText(), "");
}

// The editor's menus share the tool windows with the emulator's menus, so each tool is fetched
// through ToolWindows after its menu entry fires.
TEST_F(ProgramTest, EditorMenusReachTheCalculatorsAndTheChart) {
  start();
  frmMain& editor = *program->editor();
  ToolWindows& tools = *program->toolWindows();

  editor.mnuEvaluator->trigger();
  ASSERT_TRUE(tools.calculator());
  EXPECT_TRUE(tools.calculator()->isVisible());
  QPlainTextEdit* work = tools.calculator()->txtEvaluator;
  work->setFocus();
  QTest::keyClicks(work, "7 * 6");
  QTest::keyClick(work, Qt::Key_Return);
  // The evaluator answers in hex (7 * 6 = 42 = 2Ah); the comparison is retried for up to two
  // seconds before it fails.
  QTRY_COMPARE_WITH_TIMEOUT(work->toPlainText(), QString("7 * 6\n2Ah\n"), 2000);

  editor.mnuCalculator->trigger();
  ASSERT_TRUE(tools.baseConverter());
  QLineEdit* dec = tools.baseConverter()->txtDecUnsigned;
  dec->setFocus();
  // Selecting first makes the typed 65 replace the field's old value; 65 is 41h and ASCII 'A'.
  dec->selectAll();
  QTest::keyClicks(dec, "65");
  EXPECT_EQ(tools.baseConverter()->txtHEX_8bit->text(), "41");
  EXPECT_EQ(tools.baseConverter()->txtASCII_L->text(), "A");

  editor.mnuAsciiCodes->trigger();
  ASSERT_TRUE(tools.asciiChart());
  EXPECT_TRUE(tools.asciiChart()->decimalMode());
  // A click on the chart switches it from decimal to the other numbering, so decimal mode is only
  // the opening state.
  QTest::mouseClick(tools.asciiChart(), Qt::LeftButton);
  EXPECT_FALSE(tools.asciiChart()->decimalMode());
}

// A 512-byte boot file fills exactly one sector; the writer is prefilled with the path of the
// program the emulator loaded.
TEST_F(ProgramTest, EmulatorAuxMenuOpensTheFloppyWriterForTheLoadedProgram) {
  dir.write("FLOPPY_0", std::string(1474560, '\0'));
  dir.write("boot.bin", std::string(510, 'B') + "\x55\xAA");
  start("boot.bin");
  frmEmulation& emulation = *program->emulation();
  ToolWindows& tools = *program->toolWindows();
  // The writer is made lazily, so it must not exist until its menu entry is triggered.
  ASSERT_EQ(tools.floppyWriter(), nullptr);
  emulation.mnuWriteBinToFloppy->trigger();
  frmWriteBinToFloppy* w = tools.floppyWriter();
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->txtPathToBinFile->text().toStdString(), (dir / "boot.bin").string());
  EXPECT_EQ(w->lblSectorsInBootFile->text(), "Size: 512 bytes. Sectors: 1");

  prompter.answers = {true};
  w->cmdWrite->click();
  // The confirmation must default to Yes, so pressing Enter writes rather than cancels.
  ASSERT_FALSE(prompter.defaults.empty());
  EXPECT_EQ(prompter.defaults.back(), DefaultAnswer::Yes) << "Enter confirms the write";
  EXPECT_EQ(messages.texts().back(), "1 sector is written successfully!");
  // Sector 1 is the image's first 512 bytes, so reading from offset 0 checks where the boot file
  // went, including the 55h AAh signature.
  std::ifstream in(dir / "FLOPPY_0", std::ios::binary);
  std::string sector(512, '\0');
  in.read(sector.data(), 512);
  EXPECT_EQ(sector, std::string(510, 'B') + "\x55\xAA");

  w->cmdCancel->click();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(emulation.isVisible());
}

// The emulator's own menus reach the same tool windows as the editor's.
TEST_F(ProgramTest, EmulatorMenusReachTheCalculatorsTheChartAndTheExamples) {
  start();
  frmEmulation& emulation = *program->emulation();
  ToolWindows& tools = *program->toolWindows();
  emulation.mnuEvaluator->trigger();
  emulation.mnuCalculator->trigger();
  emulation.mnuAsciiCodes->trigger();
  ASSERT_TRUE(tools.calculator() && tools.baseConverter() && tools.asciiChart());
  EXPECT_TRUE(tools.calculator()->isVisible());
  EXPECT_TRUE(tools.baseConverter()->isVisible());
  EXPECT_TRUE(tools.asciiChart()->isVisible());

  // The examples menu is filled on demand, so it is filled here before its entries are read; the
  // seventh entry, index 6, is the palindrome.
  emulation.fillExamples();
  const QList<QAction*> entries = emulation.mnuSamples->actions();
  ASSERT_GE(entries.size(), 7);
  EXPECT_EQ(entries[6]->text(), "palindrome");
  entries[6]->trigger();
  EXPECT_EQ(program->editor()->sOpenedFile(), (dir / "examples" / "palindrome.asm").string());
  EXPECT_NE(editorText().find("abcba"), std::string::npos);
}

// Handing a source file to the emulator's loader sends it to the editor, shows the editor again
// and leaves no executable opened in the emulator.
TEST_F(ProgramTest, ASourceGivenToTheEmulatorsLoaderOpensInTheEditor) {
  start();
  program->emulation()->DoShowMe();
  program->editor()->hide();
  program->front().load((dir / "examples" / "3_sample.asm").string());
  EXPECT_EQ(program->editor()->sOpenedFile(), (dir / "examples" / "3_sample.asm").string());
  EXPECT_TRUE(program->editor()->isVisible());
  EXPECT_EQ(program->emulator().sOpenedExecutable, "");
}

// Examples 1 to 10 each have a menu action named mnuSample_ARR<i> inside mnuSamples, and each
// opens the file example_file_name gives for that number.
TEST_F(ProgramTest, EditorExamplesMenuOpensEachExample) {
  start();
  QMenu* examples = program->editor()->findChild<QMenu*>("mnuSamples");
  ASSERT_TRUE(examples);
  for (int i = 1; i <= 10; ++i) {
    QAction* entry = program->editor()->findChild<QAction*>(QString("mnuSample_ARR%1").arg(i));
    ASSERT_TRUE(entry) << i;
    EXPECT_TRUE(examples->actions().contains(entry)) << i;
    entry->trigger();
    EXPECT_EQ(program->editor()->sOpenedFile(), (dir / "examples" / example_file_name(i)).string()) << i;
  }
}

// Polls every 5 ms while the editor compiles, up to ms milliseconds; returns false if the compile
// is still running at the deadline.
bool waitForCompile(frmMain& editor, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (editor.compiling() && t.elapsed() < ms) QTest::qWait(5);
  return !editor.compiling();
}

// Example 2 compiles to output/addsub.com_ with a symbol file beside it; the program starts at
// 0700:0100 with MOV AL,5, bytes B0h 05h.
TEST_F(ProgramTest, EmulateOnAnExampleShowsTheProgramInTheEmulator) {
  start();
  frmMain& editor = *program->editor();
  editor.mnuSample_CLICK_from_Emulator(2);
  editor.mnuEmulate->trigger();
  ASSERT_TRUE(waitForCompile(editor));
  const fs::path out = dir / "output" / "addsub.com_";
  ASSERT_TRUE(fs::exists(out));
  EXPECT_TRUE(fs::exists(dir / "output" / "addsub.com_.symbol.txt"));
  EXPECT_TRUE(program->emulation()->isVisible());
  EXPECT_FALSE(program->info()->isVisible());
  EXPECT_EQ(program->emulator().sOpenedExecutable, out.string());
  EXPECT_EQ(reg(program->machine().CS), 0x0700);
  EXPECT_EQ(reg(program->machine().IP), 0x0100);
  EXPECT_EQ(program->machine().MEMORY[0x7100], 0xB0);  // MOV AL, 5
  EXPECT_EQ(program->machine().MEMORY[0x7101], 5);
  // F8 in the editor's tool windows' hot-key table steps the program.
  program->front().process_HotKey(119, 0);
  // MOV AL,imm8 is two bytes long, so one step moves IP from 0100h to 0102h and sets AL to 5.
  EXPECT_EQ(reg(program->machine().IP), 0x0102);
  EXPECT_EQ(program->machine().AL, 5);
}

// Twenty thousand MOV lines keep the compile running long enough for the drop to arrive while it
// is still busy.
TEST_F(ProgramTest, ADroppedFileOpensOnceTheCompileItStoppedHasUnwound) {
  dir.write("prog.com", std::string("\xB8\x34\x12\xF4", 4));
  start();
  frmMain& editor = *program->editor();
  std::string source = "org 100h\n";
  for (int i = 0; i < 20000; ++i) source += "mov ax, " + std::to_string(i) + "\n";
  editor.txtInput->setPlainText(QString::fromStdString(source + "ret\n"));
  editor.mnuEmulate->trigger();
  ASSERT_TRUE(editor.compiling());
  // The drop stops the compile; the info window stays hidden and the dropped program opens only
  // after the compile has unwound.
  program->info()->filesDropped({(dir / "prog.com").string()});
  EXPECT_FALSE(program->info()->isVisible());
  ASSERT_TRUE(waitForCompile(editor));
  // A short wait lets queued events run, so the deferred load of the dropped file has happened
  // before the checks.
  QTest::qWait(10);
  EXPECT_EQ(program->emulator().sOpenedExecutable, (dir / "prog.com").string());
  EXPECT_TRUE(program->emulation()->isVisible());
  std::error_code ec;
  // Walks the output folder to prove the stopped compile left no .com_ behind; a missing folder is
  // accepted through the error code.
  for (const auto& e : fs::directory_iterator(dir / "output", ec))
    EXPECT_NE(e.path().extension(), ".com_") << "the stopped compile wrote " << e.path();
  EXPECT_EQ(program->machine().MEMORY[0x7100], 0xB8);
}

// Closing the editor ends the whole program, and the emulator window, shown beforehand, is hidden
// with it.
TEST_F(ProgramTest, ClosingTheEditorEndsTheProgram) {
  start();
  program->emulation()->DoShowMe();
  program->editor()->close();
  EXPECT_TRUE(program->ended());
  EXPECT_FALSE(program->emulation()->isVisible());
}


// ---- the debugger tool windows in the running program -----------------------------------------

// The program started with an example compiled through "emulate" and loaded in the emulator.
class RunningExampleTest : public ProgramTest {
 public:
  // Example 7, the palindrome, is compiled through emulate and must end loaded from
  // output/palin.com_ before any test runs.
  void SetUp() override {
    start();
    frmMain& editor = *program->editor();
    editor.mnuSample_CLICK_from_Emulator(7);  // palindrome
    editor.mnuEmulate->trigger();
    ASSERT_TRUE(waitForCompile(editor));
    ASSERT_TRUE(program->emulation()->isVisible());
    ASSERT_EQ(program->emulator().sOpenedExecutable, (dir / "output" / "palin.com_").string());
  }
  frmEmulation& emulation() { return *program->emulation(); }
  ToolWindows& tools() { return *program->toolWindows(); }
  // The flags window is not kept by ToolWindows, so it is found among the top-level widgets.
  frmFLAGS* flagsWindow() { return topLevel<frmFLAGS>(); }
  // Returns the first top-level widget of type Window, or nullptr when none exists yet.
  template <class Window>
  Window* topLevel() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<Window*>(w)) return f;
    return nullptr;
  }
  // Finds an entry of the emulator's AUX menu by its visible caption, or nullptr when no entry has
  // that caption.
  QAction* auxEntry(const QString& caption) {
    for (QAction* a : emulation().mnuAUX->actions())
      if (a->text() == caption) return a;
    return nullptr;
  }
  // Clicks the Step button, as a user does, rather than stepping the machine directly.
  void step() { QTest::mouseClick(emulation().cmdStep, Qt::LeftButton); }
};

// How a user reaches one tool window, and the window it must show.
struct Opener {
  // Names the generated test and is what PrintTo prints for it.
  const char* name;
  // Performs the user's gestures on the emulator window; it may assert, which ends only the
  // lambda.
  std::function<void(RunningExampleTest&, frmEmulation&)> open;
  // Fetches the window after open has run, since most tool windows are created on first use.
  std::function<QWidget*(RunningExampleTest&)> window;
  // The title the opened window must show.
  const char* caption;
};
// Lets gtest print an opener by its name instead of dumping its bytes.
void PrintTo(const Opener& o, std::ostream* os) { *os << o.name; }

// Each row becomes one instance of OpensItsWindowWithTheKeyboardBesideTheRunningExample.
const Opener kOpeners[] = {
    {"StackButton", [](RunningExampleTest&, frmEmulation& e) { QTest::mouseClick(e.cmdStack, Qt::LeftButton); },
     [](RunningExampleTest& t) -> QWidget* { return t.tools().stack(); }, "stack"},
    {"VarsButton", [](RunningExampleTest&, frmEmulation& e) { QTest::mouseClick(e.cmdVars, Qt::LeftButton); },
     [](RunningExampleTest& t) -> QWidget* { return t.tools().vars(); }, "variables"},
    {"FlagsButton", [](RunningExampleTest&, frmEmulation& e) { QTest::mouseClick(e.cmdFlags, Qt::LeftButton); },
     [](RunningExampleTest& t) -> QWidget* { return t.topLevel<frmFLAGS>(); }, "flags"},
    {"AuxALU", [](RunningExampleTest&, frmEmulation& e) { e.mnuAlu_AUX->trigger(); },
     [](RunningExampleTest& t) -> QWidget* { return t.topLevel<frmALU>(); }, "ALU - arithmetic & logic unit"},
    {"AuxMemory", [](RunningExampleTest&, frmEmulation& e) { e.mnuMemory_AUX->trigger(); },
     [](RunningExampleTest& t) -> QWidget* { return t.tools().memory(); }, "Random Access Memory"},
    {"AuxFPU", [](RunningExampleTest&, frmEmulation& e) { e.mnuAUX_FPU->trigger(); },
     [](RunningExampleTest& t) -> QWidget* { return t.tools().fpu(); }, "FPU"},
    {"AuxStopOnCondition", [](RunningExampleTest&, frmEmulation& e) { e.mnuAUX_stop_on_condition->trigger(); },
     [](RunningExampleTest& t) -> QWidget* { return t.tools().stopWindow(); }, "stop on condition"},
    {"AuxWriteBinToFloppy", [](RunningExampleTest&, frmEmulation& e) { e.mnuWriteBinToFloppy->trigger(); },
     [](RunningExampleTest& t) -> QWidget* { return t.tools().floppyWriter(); },
     "write .bin file to virtual floppy drive"},
    // Its "close" hides it and gives the keyboard back to the emulator; the second opening takes it again.
    {"AuxWriteBinToFloppyAfterClose",
     [](RunningExampleTest& test, frmEmulation& e) {
       // The first opening makes and shows the writer; cancelling must hide it and hand the active
       // window back to the emulator before the second opening.
       e.mnuWriteBinToFloppy->trigger();
       frmWriteBinToFloppy* w = test.tools().floppyWriter();
       ASSERT_TRUE(w && w->isVisible());
       QTest::mouseClick(w->cmdCancel, Qt::LeftButton);
       // Processing events here lets the hide and the activation change take effect before they
       // are checked.
       QApplication::processEvents();
       ASSERT_FALSE(w->isVisible());
       ASSERT_TRUE(QTest::qWaitForWindowActive(&e)) << "the emulator has the keyboard";
       e.mnuWriteBinToFloppy->trigger();
     },
     [](RunningExampleTest& t) -> QWidget* { return t.tools().floppyWriter(); },
     "write .bin file to virtual floppy drive"},
    {"RegisterBoxDoubleClick",
     [](RunningExampleTest&, frmEmulation& e) { QTest::mouseDClick(e.registerBoxes[0], Qt::LeftButton); },
     [](RunningExampleTest& t) -> QWidget* { return t.tools().viewer(); }, "extended value viewer"},
    {"MemoryPaneDoubleClick",
     [](RunningExampleTest&, frmEmulation& e) { QTest::mouseDClick(e.picMemList, Qt::LeftButton, {}, QPoint(5, 5)); },
     [](RunningExampleTest& t) -> QWidget* { return t.tools().viewer(); }, "extended value viewer"},
    {"FlagsAnalyseButton",
     [](RunningExampleTest& test, frmEmulation& e) {
       // The flag analyser is reached only through the flags window's button, so that window is
       // opened and checked first.
       QTest::mouseClick(e.cmdFlags, Qt::LeftButton);
       frmFLAGS* flags = test.flagsWindow();
       ASSERT_TRUE(flags && flags->isVisible());
       QTest::mouseClick(flags->cmdAnalize, Qt::LeftButton);
     },
     [](RunningExampleTest& t) -> QWidget* { return t.tools().flagAnalyzer(); }, "lexical flag analyser"},
};

// Combines the running example with one Opener per instance.
class ToolWindowOpenerTest : public RunningExampleTest, public ::testing::WithParamInterface<Opener> {};

// The window the user opens takes the keyboard from the emulator, and the function keys typed
// next work there: F8 single-steps the example. So again when it is opened while it is open
// already, behind the emulator.
TEST_P(ToolWindowOpenerTest, OpensItsWindowWithTheKeyboardBesideTheRunningExample) {
  // The window must not be visible yet, so the first pass really opens it rather than finding it
  // already up.
  const Opener& o = GetParam();
  const QWidget* before = o.window(*this);
  ASSERT_TRUE(!before || !before->isVisible());
  // The second pass reactivates the emulator over the already open window and opens it again,
  // which must bring it forward and hand it the keyboard once more.
  for (const char* opening : {"first opening", "opened again"}) {
    SCOPED_TRACE(opening);
    emulation().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&emulation())) << "the emulator has the keyboard";
    o.open(*this, emulation());
    QWidget* w = o.window(*this);
    ASSERT_TRUE(w) << o.name;
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), o.caption);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), w) << "the emulator kept the keyboard";
    // Typed at the keyboard: the key goes to the control with the focus in the active window.
    QWidget* keyboard = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    ASSERT_TRUE(keyboard);
    // F8 single-steps, so IP must differ after the key whichever tool window received it.
    const uint16_t ip = reg(program->machine().IP);
    QTest::keyClick(keyboard, Qt::Key_F8);
    EXPECT_NE(reg(program->machine().IP), ip) << "F8 in the " << o.name << " window did not step";
  }
}

// Each instance is named after its opener, for example
// EachOpener/ToolWindowOpenerTest.OpensItsWindowWithTheKeyboardBesideTheRunningExample/StackButton.
INSTANTIATE_TEST_SUITE_P(EachOpener, ToolWindowOpenerTest, ::testing::ValuesIn(kOpeners),
                         [](const auto& info) { return std::string(info.param.name); });


// The variables window reads memory where the example was placed; 61h is 'a' and 74h is 't'.
TEST_F(RunningExampleTest, VariablesShowTheBytesWhereTheProgramWasLoaded) {
  QTest::mouseClick(emulation().cmdVars, Qt::LeftButton);
  frmVars* vars = tools().vars();
  ASSERT_TRUE(vars);
  ASSERT_GE(vars->listVars->count(), 3);
  // text db "abcba" at 0121h of the program loaded at 0700:0000.
  EXPECT_EQ(vars->listVars->item(0)->text().simplified(), QString("TEXT 61h"));
  EXPECT_EQ(vars->listVars->item(1)->text().simplified(), QString("MSG_YES 74h"));
  // The palindrome never writes its text; a byte written there shows after the next step.
  program->machine().MEMORY[0x7121] = 'z';
  step();
  EXPECT_EQ(vars->listVars->item(0)->text().simplified(), QString("TEXT 7Ah"));
}

// A second "emulate" closes the memory window for the load and brings it back once the program is
// in: the emulator, which the compile brings to the front, keeps the front and the keyboard.
TEST_F(RunningExampleTest, ASecondEmulateLeavesTheEmulatorInFrontOfTheMemoryWindowItBringsBack) {
  // The memory window is opened and must be active before the editor is brought forward for the
  // second emulate.
  emulation().mnuMemory_AUX->trigger();
  frmMemory* memory = tools().memory();
  ASSERT_TRUE(memory && QTest::qWaitForWindowActive(memory));
  frmMain& editor = *program->editor();
  editor.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
  editor.mnuEmulate->trigger();
  ASSERT_TRUE(waitForCompile(editor));
  QTest::qWait(10);
  // A different pointer shows the memory window was closed and made anew during the load.
  ASSERT_TRUE(tools().memory() && tools().memory() != memory && tools().memory()->isVisible())
      << "the memory window is back";
  EXPECT_EQ(QApplication::activeWindow(), &emulation()) << "the memory window took the front";
}

// With ZX_SHOT_DIR set (run under a real X server), every tool window is photographed beside the
// emulator window while the example runs: <name>.png is the window with its neighbour, and
// <name>-alone.png the window by itself.
TEST_F(RunningExampleTest, PhotographsEachToolWindowBesideTheEmulator) {
  // Runs only with ZX_SHOT_DIR set, and writes its pictures into that folder.
  const char* shots = std::getenv("ZX_SHOT_DIR");
  if (!shots) GTEST_SKIP() << "ZX_SHOT_DIR is not set";
  fs::create_directories(shots);
  frmEmulation& e = emulation();
  // The emulator sits at the origin, so each photographed window is placed just to its right.
  e.move(0, 0);
  QTest::mouseClick(e.cmdStack, Qt::LeftButton);
  QTest::mouseClick(e.cmdVars, Qt::LeftButton);
  e.mnuMemory_AUX->trigger();
  e.mnuAUX_FPU->trigger();
  e.mnuAUX_stop_on_condition->trigger();
  QTest::mouseDClick(e.registerBoxes[0], Qt::LeftButton);
  QTest::mouseClick(e.cmdFlags, Qt::LeftButton);
  QTest::mouseClick(flagsWindow()->cmdAnalize, Qt::LeftButton);
  // The floppy writer and the symbol table are opened directly with the loaded program's paths.
  tools().showWriteBinToFloppy(program->emulator().sOpenedExecutable);
  tools().showSymbolTable(program->emulator().sOpenedExecutable + ".symbol.txt");
  // The colour chooser is a local dialog, so it lives only until the test ends.
  frm16Color_DIALOG colours;
  colours.show();
  // Four steps put the example mid-run, so the panes show a running state.
  for (int i = 0; i < 4; ++i) step();
  QTest::qWait(200);

  // Every other window is hidden while one is photographed.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w != &e) w->hide();
  // Shows w 12 pixels right of the emulator, waits 300 ms for it to paint, then saves the screen
  // area covering both windows and a grab of w alone.
  auto photograph = [&](QWidget* w, const std::string& name) {
    ASSERT_TRUE(w) << name;
    w->show();
    w->move(e.frameGeometry().right() + 12, 0);
    w->raise();
    QTest::qWait(300);
    const QRect r = e.frameGeometry().united(w->frameGeometry());
    QScreen* screen = QGuiApplication::primaryScreen();
    EXPECT_TRUE(screen->grabWindow(0, r.x(), r.y(), r.width(), r.height())
                    .save(QString::fromStdString(std::string(shots) + "/" + name + ".png")));
    EXPECT_TRUE(w->grab().save(QString::fromStdString(std::string(shots) + "/" + name + "-alone.png")));
    w->hide();
  };
  photograph(tools().stack(), "stack");
  photograph(tools().memory(), "memory-table");
  // Switches the memory window from its table view to its list view, so both are photographed.
  QTest::mouseClick(tools().memory()->optList, Qt::LeftButton);
  photograph(tools().memory(), "memory-list");
  photograph(tools().viewer(), "extended-viewer");
  photograph(tools().vars(), "variables");
  photograph(tools().flagAnalyzer(), "flag-analyser");
  photograph(tools().stopWindow(), "stop-on-condition");
  photograph(tools().fpu(), "fpu");
  photograph(tools().floppyWriter(), "floppy-writer");
  photograph(&colours, "colour-chooser");
  // The symbol viewer is not kept by ToolWindows, so the top-level widgets are scanned for it; the
  // last match wins.
  frmSymbolTableViewer* symbols = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* v = qobject_cast<frmSymbolTableViewer*>(w)) symbols = v;
  photograph(symbols, "symbol-viewer");
}

}  // namespace
}  // namespace zx

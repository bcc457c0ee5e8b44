// The program's entry: the program folder, the prompter, then the start-up steps on the whole
// program (app/windows/program.h); the program runs on window events until the editor closes.
#include <QApplication>
#include <filesystem>

#include "app/windows/program.h"
#include "foundation/program_folder.h"
#include "foundation/windows/qt_prompter.h"
#include "ide/startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("zentrix");
  QApplication::setQuitOnLastWindowClosed(false);  // the editor's close ends the program

  zx::QtPrompter prompter;
  zx::ScopedPrompter usePrompter(prompter);
  const zx::ProgramFolder folder = zx::ProgramFolder::locate();
  std::error_code ec;
  zx::Program program(folder, std::filesystem::current_path(ec));
  const QStringList args = QApplication::arguments();
  const std::string commandLine = args.size() > 1 ? args.at(1).toStdString() : std::string();
  if (zx::Main(program, folder, commandLine) == zx::StartupResult::Ended) return 1;
  if (program.ended()) return 0;
  return app.exec();
}

#include "foundation/windows/qt_prompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>

#include "foundation/windows/text_codec.h"

namespace zx {

void QtPrompter::message(std::string_view text, std::string_view title) {
  QMessageBox::information(QApplication::activeWindow(), from_cp1252(title), from_cp1252(text));
}

bool QtPrompter::ask_yes_no(std::string_view question, std::string_view title) {
  return QMessageBox::question(QApplication::activeWindow(), from_cp1252(title), from_cp1252(question),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

bool QtPrompter::ask_yes_no_default_yes(std::string_view question, std::string_view title) {
  return QMessageBox::question(QApplication::activeWindow(), from_cp1252(title), from_cp1252(question),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

std::optional<std::string> QtPrompter::input(std::string_view prompt, std::string_view title,
                                             std::string_view default_text) {
  bool accepted = false;
  const QString value = QInputDialog::getText(QApplication::activeWindow(), from_cp1252(title),
                                              from_cp1252(prompt), QLineEdit::Normal,
                                              from_cp1252(default_text), &accepted);
  if (!accepted) return std::nullopt;
  return to_cp1252(value);
}

}  // namespace zx

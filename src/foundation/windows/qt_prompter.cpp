#include "foundation/windows/qt_prompter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <algorithm>
#include <QInputDialog>
#include <QMessageBox>

#include "foundation/windows/text_codec.h"

namespace zx {

namespace {

// `text` with a break allowed between any two characters of a part (between blanks, slashes and
// backslashes) wider than `width`, so that a long path part wraps instead of being cut. The
// allowed breaks are zero-width spaces: the text reads as it was.
QString breakableParts(const QString& text, const QFontMetrics& metrics, int width) {
  QString out, part;
  const auto flush = [&] {
    if (metrics.horizontalAdvance(part) <= width) {
      out += part;
    } else {
      for (qsizetype i = 0; i < part.size(); ++i) {
        if (i > 0 && !part[i].isLowSurrogate()) out += QChar(0x200B);
        out += part[i];
      }
    }
    part.clear();
  };
  for (const QChar c : text) {
    part += c;
    if (c.isSpace() || c == '/' || c == '\\') flush();
  }
  flush();
  return out;
}

}  // namespace

void QtPrompter::message(std::string_view text, std::string_view title) {
  QWidget* owner = QApplication::activeWindow();
  QMessageBox box(QMessageBox::Information, from_cp1252(title), from_cp1252(text), QMessageBox::Ok, owner);
  // The box grows to half the screen for a long text, and no part of it may be wider.
  const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  const int width = std::min(screen ? screen->availableGeometry().width() / 2 : 500, 500);
  box.setText(breakableParts(box.text(), box.fontMetrics(), width));
  box.exec();
}

bool QtPrompter::ask_yes_no(std::string_view question, std::string_view title) {
  return ask_yes_no(question, title, DefaultAnswer::No);
}

bool QtPrompter::ask_yes_no(std::string_view question, std::string_view title, DefaultAnswer answer) {
  const QMessageBox::StandardButton def = answer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No;
  return QMessageBox::question(QApplication::activeWindow(), from_cp1252(title), from_cp1252(question),
                               QMessageBox::Yes | QMessageBox::No, def) == QMessageBox::Yes;
}

std::optional<std::string> QtPrompter::input(std::string_view prompt, std::string_view title,
                                             std::string_view default_text) {
  QWidget* owner = QApplication::activeWindow();
  QInputDialog box(owner);
  box.setWindowTitle(from_cp1252(title));
  box.setLabelText(from_cp1252(prompt));
  box.setInputMode(QInputDialog::TextInput);
  const QString proposed = from_cp1252(default_text);
  box.setTextValue(proposed);
  // Wide enough for the proposed text (a path) where the screen allows; a longer one shows its end.
  if (auto* edit = box.findChild<QLineEdit*>()) {
    const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const int most = screen ? screen->availableGeometry().width() * 4 / 5 : 800;
    const int wanted = edit->fontMetrics().horizontalAdvance(proposed + "WW") + 16;
    edit->setMinimumWidth(std::min(wanted, most - 40));
    edit->setCursorPosition(static_cast<int>(proposed.size()));
  }
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  return to_cp1252(box.textValue());
}

}  // namespace zx

// "base convertor": one 8-bit or 16-bit value in every base at once, editable in every field.
#pragma once

#include <array>

#include "tools/base_converter.h"
#include "tools/windows/tool_window.h"

class QLineEdit;
class QRadioButton;

namespace zx {

class frmBaseConvertor : public ToolWindow {
  Q_OBJECT
 public:
  explicit frmBaseConvertor(QWidget* parent = nullptr);

  QRadioButton *opt8bit = nullptr, *opt16bit = nullptr;
  std::array<QLineEdit*, tools::BaseConverter::FIELD_COUNT> fields{};
  QLineEdit *txtHEX_8bit = nullptr, *txtHEX_16bit = nullptr, *txtDecSigned = nullptr,
            *txtDecUnsigned = nullptr, *txtOCT = nullptr, *txtBIN = nullptr, *txtASCII_H = nullptr,
            *txtASCII_L = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showModel(int typedField);
  void applyMode();

  tools::BaseConverter model_;
  bool guard_ = false;
};

// A screen byte (code page 437) as the character that shows it, and back (0 for a character
// the code page lacks).
QString cp437Text(const std::string& bytes);
std::string cp437Bytes(const QString& text);

}  // namespace zx

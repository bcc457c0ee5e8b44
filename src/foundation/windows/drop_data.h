#pragma once
// The text of a drop from another program, fetched while the program goes on answering.
//
// Qt reads a drop's data from the program it is dragged from by waiting for it with every window
// of this program still, for as long as that program takes (seconds, from a program that hangs).
// Under X11 a DropFetch takes the drop's message (XdndDrop) before Qt sees it, asks the other
// program for the text through the X selection, and gives Qt the drop only once the text has come,
// the other program has said that it has none or has ended, or it has been silent for
// kDropSilenceMs; meanwhile every window answers as ever. The window that takes the drop then finds
// what came in take(), and never asks the drop's own data (which would ask the other program
// again, and wait). Elsewhere a DropFetch does nothing: take() has nothing, and the drop's data is
// read as Qt reads it.
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zx {

// How long a drop waits for the other program's text (a long text: between its parts).
inline constexpr int kDropSilenceMs = 5000;

struct FetchedDrop {
  enum class Outcome {
    Read,     // the text came (perhaps empty)
    Refused,  // the other program said it has no such text, or ended
    Silent,   // the other program never answered within kDropSilenceMs
  };
  Outcome outcome = Outcome::Read;
  QString text;
};

class DropFetch {
 public:
  // Watches the drops onto the top-level window of `target`. `wanted`, asked as a drop comes, says
  // whether its text is to be fetched first: the drag is over `target`, from another program,
  // and `target` takes it.
  DropFetch(QWidget* target, std::function<bool()> wanted);
  ~DropFetch();
  DropFetch(const DropFetch&) = delete;
  DropFetch& operator=(const DropFetch&) = delete;

  // While a drop's text is awaited.
  bool awaiting() const;
  // What the drop that Qt now delivers brought, once; nothing where no text was fetched for it.
  std::optional<FetchedDrop> take();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace zx

#pragma once
// The text of a drop from another program, or of the clipboard that another program holds,
// fetched while the program goes on answering.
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
//
// Qt reads the clipboard in the same way, with every window still. A SelectionFetch asks the
// program that holds an X selection (the drop's, the clipboard) for its text in the same way: the
// one fetch that the drop and the paste both use.
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace zx {

// How long a fetch waits for the other program's text (a long text: between its parts).
inline constexpr int kSelectionSilenceMs = 5000;
inline constexpr int kDropSilenceMs = kSelectionSilenceMs;

struct FetchedDrop {
  enum class Outcome {
    Read,     // the text came (perhaps empty)
    Refused,  // the other program said it has no such text, or ended
    Silent,   // the other program never answered within kSelectionSilenceMs
  };
  Outcome outcome = Outcome::Read;
  QString text;
};

// Asks the program that holds an X selection for its text, while every window goes on answering.
class SelectionFetch {
 public:
  // Who holds the selection, as the X server has it.
  enum class Holder {
    NotX,     // no X server here (the offscreen platform): Qt's own reading is all there is
    Nobody,
    ThisProgram,
    Another,
  };
  // `selection`: the selection's name ("CLIPBOARD", "XdndSelection").
  explicit SelectionFetch(const char* selection);
  ~SelectionFetch();
  SelectionFetch(const SelectionFetch&) = delete;
  SelectionFetch& operator=(const SelectionFetch&) = delete;

  Holder holder() const;
  // Asks the holder for its text in the first of the text's forms (UTF-8 where it is named so)
  // among `offered` (X atoms; none given: those the holder names when asked first). `done` gets
  // what came, once, from the event loop (never from within start()): Refused where nobody holds
  // the selection or no form of text is offered. False, and nothing asked, while a fetch is
  // awaited (until `done` has run) or off X.
  // `time`: the X time of the request (0: the current time).
  bool start(std::vector<std::uint32_t> offered, std::uint32_t time, std::function<void(FetchedDrop)> done);
  bool awaiting() const;
  // The awaited fetch ends: `done` is never called.
  void cancel();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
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

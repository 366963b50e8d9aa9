#pragma once
// An independent terminal to hold the xterm emulation against: libvterm, fed the same
// bytes, read back cell by cell as xterm would show them. Colours are xterm's (black on
// white, its 16 colours, the 256-colour cube and grays), with bold showing colours 0 to
// 7 as 8 to 15, then reverse video applied, so a test compares what a person sees
// rather than how each side stores it. Where libvterm 0.1.4 and xterm part ways,
// tests/reference/VtermReferenceTest.cpp lists it beside the case.
//
// libvterm 0.1.4 hangs or writes out of bounds on some input (see VtermInput in the
// .cpp); bytes pass through a guard first, which takes the xterm side where it has to
// change them, so any byte stream, split anywhere, is safe to feed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Color.h"

// A cell as a person sees it.
struct ShownCell {
  // The character and its combining marks; empty for the right half of a wide
  // character, U" " for a blank.
  std::u32string Text;
  Color Fore, Back;
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  int Width = 1;  // 2 for the left half of a wide character, else 1

  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

// xterm's colour for a palette index 0 to 255.
Color XtermPaletteColor(int index);
inline constexpr Color kXtermDefaultFore{0, 0, 0};
inline constexpr Color kXtermDefaultBack{255, 255, 255};

class VtermReference {
 public:
  // libvterm 0.1.4 writes past a row of one column to put a wide character there.
  static constexpr int kMinColumns = 2;

  // Reads its input as UTF-8, as xterm in UTF-8 mode. At least kMinColumns by 1.
  VtermReference(int columns, int rows);
  ~VtermReference();
  VtermReference(const VtermReference&) = delete;
  VtermReference& operator=(const VtermReference&) = delete;

  void Feed(const std::uint8_t* bytes, std::size_t n);
  void Feed(std::string_view bytes) {
    Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }

  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  // Outside the screen: a blank in the default colours.
  ShownCell Cell(int col, int row) const;
  int CursorCol() const;
  int CursorRow() const;
  bool CursorVisible() const { return cursorVisible_; }
  bool AltScreen() const { return altScreen_; }
  // Whole-screen reverse video (DECSCNM), already applied to Cell().
  bool ScreenReversed() const { return screenReversed_; }
  void Resize(int columns, int rows);
  // What libvterm would have sent back to the host since the last call.
  std::string Replies();
  // One row's characters in UTF-8, blanks kept, for failure messages.
  std::string RowText(int row) const;

 private:
  friend struct VtermHooks;
  struct Term;
  class Input;

  int columns_;
  int rows_;
  // libvterm forgets to take bold's brighter colour back at SGR 22, so the colours of
  // bold cells come from a twin that brightens and the rest from one that never does.
  std::unique_ptr<Term> plain_;
  std::unique_ptr<Term> bright_;
  std::unique_ptr<Input> input_;
  bool cursorVisible_ = true;
  bool altScreen_ = false;
  bool screenReversed_ = false;
  std::string replies_;
};

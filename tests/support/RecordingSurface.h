/*
 * Passes every drawing call on to another surface and keeps a copy of the arguments of each
 * TextOut on the way. Colours, font flags and pixels stay with the inner surface, and the getters
 * ask it, so the caller reads back what it would without the recorder. The list only grows here; a
 * test that counts one repaint clears it first.
 */
#pragma once
// A surface decorator that records each text output, for the rules that count them.
#include <string>
#include <vector>

#include "Surface.h"

class RecordingSurface final : public Surface {
 public:
  struct Text {
    int x;
    int y;
    std::string text;
  };
  // Minimize the recorder, the surface the terminal draws on, not the inner one.
  explicit RecordingSurface(Surface& inner) : inner_(inner) {}

  // In call order, one entry per TextOut with nothing merged: two calls of 3 bytes give two
  // entries, not one of 6.
  std::vector<Text> texts;

  void TextOut(int x, int y, const std::uint8_t* text, int count) override {
    // Copies exactly count bytes, so the text needs no terminator and its buffer may change after
    // the call; count must not be negative, as the cast would make it huge.
    texts.push_back({x, y, std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(count))});
    inner_.TextOut(x, y, text, count);
  }
  // Forwarded but not recorded, so clusters drawn this way do not add to texts.
  void CharacterOut(int x, int y, const Cluster& cluster, int width) override {
    inner_.CharacterOut(x, y, cluster, width);
  }
  void InvertRect(int x, int y, int w, int h) override { inner_.InvertRect(x, y, w, h); }
  void ScrollRect(int dy, const PixelRect& s, const PixelRect& c, PixelRect* u) override {
    inner_.ScrollRect(dy, s, c, u);
  }
  void RowLeftUndrawn(const std::uint8_t* text, const Cluster* clusters, int count) override {
    inner_.RowLeftUndrawn(text, clusters, count);
  }
  void SetOpaque(bool o) override { inner_.SetOpaque(o); }
  void SetTextColor(Color c) override { inner_.SetTextColor(c); }
  void SetBkColor(Color c) override { inner_.SetBkColor(c); }
  Color GetTextColor() const override { return inner_.GetTextColor(); }
  Color GetBkColor() const override { return inner_.GetBkColor(); }
  void SetForeColor(Color c) override { inner_.SetForeColor(c); }
  void SetBackColor(Color c) override { inner_.SetBackColor(c); }
  void Clear() override { inner_.Clear(); }
  void SetBold(bool on) override { inner_.SetBold(on); }
  void SetItalic(bool on) override { inner_.SetItalic(on); }
  void SetUnderline(bool on) override { inner_.SetUnderline(on); }
  bool GetBold() const override { return inner_.GetBold(); }
  bool GetItalic() const override { return inner_.GetItalic(); }
  bool GetUnderline() const override { return inner_.GetUnderline(); }
  TextSize TextSizeOfM() const override { return inner_.TextSizeOfM(); }
  void Beep() override { inner_.Beep(); }

 private:
  // Not owned: it must outlive the recorder, which is why RepaintRig declares its surface first.
  Surface& inner_;
};

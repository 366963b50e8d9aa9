// The View menu: the cells larger or smaller in whole pixels, another fixed-pitch font,
// another colour scheme.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>

#include "frmFont.h"
#include "frmTelnet.h"

void frmTelnet::BuildViewMenu() {
  QMenu* menu = menuBar()->addMenu(tr("&View"));
  // With Shift, as the window's other keys: the keys without it are the host's. Shift
  // turns = into + and - into _ on most keyboards, and 0 into ), so those count too.
  mZoomIn = menu->addAction(tr("Zoom &in"));
  mZoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus),
                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal)});
  connect(mZoomIn, &QAction::triggered, this, &frmTelnet::ZoomIn);
  mZoomOut = menu->addAction(tr("Zoom &out"));
  mZoomOut->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Minus),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Underscore)});
  connect(mZoomOut, &QAction::triggered, this, &frmTelnet::ZoomOut);
  mZoomNormal = menu->addAction(tr("&Normal size"));
  mZoomNormal->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_0),
                             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_ParenRight)});
  connect(mZoomNormal, &QAction::triggered, this, &frmTelnet::ZoomNormal);
  menu->addSeparator();
  mFont = menu->addAction(tr("&Font..."));
  connect(mFont, &QAction::triggered, this, &frmTelnet::mFont_Click);

  QMenu* colours = menu->addMenu(tr("&Colours"));
  auto* group = new QActionGroup(colours);
  const std::pair<ColourScheme, QString> items[] = {
      {ColourScheme::Classic, tr("&Classic")},
      {ColourScheme::Dark, tr("&Dark")},
      {ColourScheme::Light, tr("&Light")},
  };
  for (const auto& [scheme, text] : items) {
    QAction* item = colours->addAction(text);
    item->setCheckable(true);
    item->setChecked(scheme == scheme_);
    group->addAction(item);
    connect(item, &QAction::triggered, this, [this, scheme = scheme] {
      SetColourScheme(scheme);
      Remember(Settings::Key::Colours, QString::fromLatin1(ColourSchemeName(scheme).data()));
    });
    mColours[static_cast<std::size_t>(scheme)] = item;
  }
}

bool frmTelnet::SetTerminalFont(const QString& family, int pixelSize) {
  if (!CellHeightAllowed(family, pixelSize)) return false;
  fontFamily_ = family;
  fontPixels_ = pixelSize;
  font_ = TerminalFont(family, pixelSize);
  ApplyTerminalFont();
  return true;
}

void frmTelnet::ApplyTerminalFont() {
  view_->SetTerminalFont(font_, TerminalCellSize(font_));
  mZoomIn->setEnabled(ZoomStep(fontFamily_, fontPixels_, true).has_value());
  mZoomOut->setEnabled(ZoomStep(fontFamily_, fontPixels_, false).has_value());
  if (active_ == Emulation::Classic) {
    const TextSize unit = surface_.TextSizeOfM();
    SizeToScreen(static_cast<int>(surface_.Columns() * unit.Width),
                 static_cast<int>(surface_.Rows() * unit.Height));
    return;
  }
  setSizeIncrement(surface_.CellWidth(), surface_.CellHeight());
  if (isMaximized() || isFullScreen()) {
    // The window keeps its size: the screen gains or loses cells, and the host hears.
    XtermResized(view_->CellsFitting(view_->size()));
    return;
  }
  // The screen keeps its columns and rows, and the window fits around them.
  const QSize chrome = size() - view_->size();
  view_->resize(view_->sizeHint());
  resize(chrome + view_->sizeHint());
  setBaseSize(chrome);
}

void frmTelnet::ZoomIn() {
  if (const std::optional<int> size = ZoomStep(fontFamily_, fontPixels_, true)) {
    SetTerminalFont(fontFamily_, *size);
    Remember(Settings::Key::FontSize, *size);
  }
}

void frmTelnet::ZoomOut() {
  if (const std::optional<int> size = ZoomStep(fontFamily_, fontPixels_, false)) {
    SetTerminalFont(fontFamily_, *size);
    Remember(Settings::Key::FontSize, *size);
  }
}

void frmTelnet::ZoomNormal() {
  if (fontPixels_ == DefaultFontPixels || !SetTerminalFont(fontFamily_, DefaultFontPixels)) return;
  Remember(Settings::Key::FontSize, DefaultFontPixels);
}

void frmTelnet::mFont_Click() {
  const int size = fontPixels_;
  frmFont dialog(
      FixedPitchFamilies(), fontFamily_,
      [size](const QString& family) { return TerminalFont(family, size); }, this);
  if (dialog.exec() != QDialog::Accepted || dialog.Family().isEmpty()) return;
  const QString family = dialog.Family();
  // A size this font shows too small or too large becomes the normal size.
  if (!SetTerminalFont(family, size) && !SetTerminalFont(family, DefaultFontPixels)) return;
  Remember(Settings::Key::Font, family);
  Remember(Settings::Key::FontSize, fontPixels_);
}

void frmTelnet::SetColourScheme(ColourScheme scheme) {
  const xterm::Palette before = XtermPalette(scheme_);
  const xterm::Palette after = XtermPalette(scheme);
  scheme_ = scheme;
  xterm_.SetPalette(after);
  if (active_ == Emulation::Xterm) {
    // What the xterm emulation wrote holds the old scheme's colours: its default
    // colours first, for text and for backgrounds, then the 16 the schemes change.
    ColourMap text{{before.Foreground, after.Foreground}};
    ColourMap back{{before.Background, after.Background}};
    for (std::size_t i = 0; i < 16; ++i) {
      text.emplace_back(before.Indexed[i], after.Indexed[i]);
      back.emplace_back(before.Indexed[i], after.Indexed[i]);
    }
    surface_.Recolour(text, back);
    view_->SetColourMap({});
  } else {
    view_->SetColourMap(ClassicColourMap(scheme));
  }
  if (QAction* item = mColours[static_cast<std::size_t>(scheme)]) item->setChecked(true);
}

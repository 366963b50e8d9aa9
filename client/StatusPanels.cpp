/*
 * Builds the status bar's labels from one table and finds them again by position or by key. The
 * Panel enum, kPanels and labels_ share one index, so a new panel needs its enumerator and its row
 * in the same place.
 */
#include "StatusPanels.h"

#include <QLabel>
#include <QStatusBar>

#include "Twips.h"

namespace {
struct PanelLayout {
  const char* key;
  const char* tooltip;
  const char* startText;
  int widthTwips;
};
// In the order of StatusPanels::Panel.
constexpr std::array<PanelLayout, 4> kPanels = {{
    {"Mode", "Operating mode", "No connection", 1600},
    {"Lip", "Local IP address", "None", 1440},
    {"Rip", "Remote IP address", "None", 1440},
    {"Status", "Status message", "", 1440},  // the rest of the bar, at least this
}};
constexpr int kStatusBarTwips = 300;
}  // namespace

StatusPanels::StatusPanels(QStatusBar& bar) {
  // Checks the count only; the order of the rows is for the maintainer to keep.
  static_assert(kPanels.size() == std::tuple_size_v<decltype(labels_)>);
  bar.setSizeGripEnabled(false);
  bar.setFixedHeight(TwipsToPixels(kStatusBarTwips));
  for (std::size_t i = 0; i < kPanels.size(); ++i) {
    const PanelLayout& layout = kPanels[i];
    // The bar is the parent and deletes the label, so labels_ holds plain pointers that are good
    // only while the bar lives.
    auto* label = new QLabel(QObject::tr(layout.startText), &bar);
    label->setObjectName(QLatin1String(layout.key));
    label->setToolTip(QObject::tr(layout.tooltip));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Keeps a text that looks like markup from being shown as rich text.
    label->setTextFormat(Qt::PlainText);
    const int width = TwipsToPixels(layout.widthTwips);
    const bool last = i + 1 == kPanels.size();
    // With four panels this is i = 3, the one that stretches over the width left.
    if (last) {
      label->setMinimumWidth(width);
    } else {
      label->setFixedWidth(width);
    }
    bar.addWidget(label, last ? 1 : 0);
    labels_[i] = label;
  }
}

void StatusPanels::Set(Panel panel, const QString& text) {
  labels_[static_cast<std::size_t>(panel)]->setText(text);
}

QLabel* StatusPanels::Find(const QString& key) const {
  for (QLabel* label : labels_) {
    if (label->objectName() == key) return label;
  }
  return nullptr;
}

QStringList StatusPanels::Keys() const {
  QStringList keys;
  for (const QLabel* label : labels_) keys.append(label->objectName());
  return keys;
}

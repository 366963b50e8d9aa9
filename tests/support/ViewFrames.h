#pragma once
// Whether the terminal view has taken every change to the cells into a frame.
#include <QList>
#include <QTimer>

#include "TerminalView.h"

// Its frame timer, which a change starts, has run out. Its only timer; a second one
// would make this ambiguous, so it counts as not flushed.
inline bool ViewFlushed(const TerminalView& view) {
  const QList<QTimer*> timers = view.findChildren<QTimer*>();
  return timers.size() == 1 && !timers.front()->isActive();
}

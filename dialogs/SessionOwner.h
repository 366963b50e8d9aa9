#pragma once
// The main window as the Sessions dialog sees it: the saved sessions by name, and what
// the dialog asks it to do with them. Declared here so that the dialogs do not depend
// on the window that shows them.
#include <QString>
#include <QStringList>

class SessionOwner {
 public:
  virtual QStringList SessionNames() = 0;
  // One line on a saved session: its host and port, emulation, character set and log.
  virtual QString SessionSummary(const QString& name) = 0;
  // The same for the session a save would keep (the host last connected to, the
  // emulation and character set chosen, the log that runs); empty when there is no
  // host to keep.
  virtual QString CurrentSummary() = 0;
  // Each false when the settings file could not be written.
  virtual bool SaveCurrentSession(const QString& name) = 0;
  virtual bool RenameSession(const QString& from, const QString& to) = 0;
  virtual bool DeleteSession(const QString& name) = 0;
  // Connects as the session says.
  virtual void OpenSession(const QString& name) = 0;
  // Whether `name` may name a session.
  virtual bool SessionNameAllowed(const QString& name) = 0;

 protected:
  ~SessionOwner() = default;
};

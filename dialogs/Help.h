#pragma once
// The help command: the program's help file, "help.hlp", in a window of its own.
class QString;
class QWidget;

// Shows the help file found in `programFolder` without waiting for the user to close
// it; F1 again brings the same window forward. When the file cannot be read, a warning
// tells the user and nothing else happens.
void ShowHelp(QWidget* mainWindow, const QString& programFolder);

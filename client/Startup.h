#pragma once
// The window as a run starts it: what the settings file holds, then the command line's
// options over it. The options win for their run and are never written to the file.
#include <optional>

#include "CommandLine.h"
#include "Settings.h"

class frmTelnet;

// Applies `settings` (kept by the window, which writes a person's choices to it) and
// then the options of `line`. Returns the session `line` names, with the options that
// name its choices applied over them; none when it names none or `settings` has no
// such session (the caller tells the person).
std::optional<Settings::Session> ApplyStartChoices(frmTelnet& window, Settings* settings,
                                                   const CommandLine& line);
// Connects as the command line asks: to its host, or as the session says.
void ConnectAtStart(frmTelnet& window, const CommandLine& line,
                    const std::optional<Settings::Session>& session);

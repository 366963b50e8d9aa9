/*
 * Prepares the window for a run, then connects it. ApplyStartChoices() must come first, as the
 * session it returns is what ConnectAtStart() opens.
 */
#include "Startup.h"

#include "frmTelnet.h"

std::optional<Settings::Session> ApplyStartChoices(frmTelnet& window, Settings* settings,
                                                   const CommandLine& line) {
  // Comes before the options, so that they win over the file's values.
  window.UseSettings(settings);
  // Without a positive keepalive on the command line, the one from the settings stays.
  if (line.keepalive > 0) window.SetKeepalive(line.keepalive);
  if (line.Given(QLatin1String("--history")))
    window.Screen().Scrollback().SetLimit(line.historyLines);
  if (line.Given(QLatin1String("--emulation"))) window.SetEmulation(line.emulation);
  if (line.charset) window.SetCharset(*line.charset);
  window.Connection = line.connection;
  if (line.localEcho) window.SetLocalEcho(*line.localEcho);
  if (line.lineMode) window.SetLineEditing(*line.lineMode);
  std::optional<Settings::Session> session;
  if (settings && !line.session.isEmpty()) session = settings->FindSession(line.session);
  // This is a copy of the stored session, so the options change it for this run and leave the
  // saved one as it was.
  if (session) {
    if (line.Given(QLatin1String("--emulation"))) session->emulation = line.emulation;
    if (line.charset) session->charset = *line.charset;
    // A log the command line started is the one kept.
    if (!line.logPath.isEmpty()) session->log = Settings::LogChoice::Off;
  }
  return session;
}

void ConnectAtStart(frmTelnet& window, const CommandLine& line,
                    const std::optional<Settings::Session>& session) {
  // As if the Remote host dialog had been filled in and Connect pressed.
  if (line.action == CommandLine::Action::Connect) window.ConnectToHost(line.host, line.port);
  if (session) window.ConnectSession(*session);
}

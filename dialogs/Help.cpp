#include "Help.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTextBrowser>
#include <QUrl>

namespace {
const QLatin1String kHelpWindowName("HelpWindow");

QTextBrowser* FindHelpWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == kHelpWindowName) return static_cast<QTextBrowser*>(w);
  }
  return nullptr;
}
}  // namespace

void ShowHelp(QWidget* mainWindow, const QString& programFolder) {
  const QString path = programFolder + QStringLiteral("/help.hlp");
  if (!QFile(path).open(QIODevice::ReadOnly)) {
    // The message names what is missing and where it was looked for, things a Linux
    // user can act on.
    QMessageBox warning(QMessageBox::Warning, QObject::tr("Error"),
                        QObject::tr("The help file help.hlp was not found in %1.")
                            .arg(QDir::toNativeSeparators(programFolder)),
                        QMessageBox::Ok, mainWindow);
    warning.exec();
    return;
  }

  QTextBrowser* help = FindHelpWindow();
  if (!help) {
    // A window of its own, like a separate viewer: it stays usable while the main
    // window is disabled by the About box. It goes when the main window goes.
    help = new QTextBrowser;
    help->setObjectName(kHelpWindowName);
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->setWindowTitle(QObject::tr("Brindle Help"));
    help->setOpenLinks(true);
    help->setOpenExternalLinks(false);
    help->document()->setDocumentMargin(12);
    help->resize(620, 560);
    if (mainWindow)
      QObject::connect(mainWindow, &QObject::destroyed, help, [help] { delete help; });
  }
  help->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
  help->show();
  help->raise();
  help->activateWindow();
}

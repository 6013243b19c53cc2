/*
 * Refills a folder combo from the history without emitting signals, and turns typed text into a
 * clean absolute path, expanding "~" and resolving relative paths against a base or the home
 * folder.
 */
#include "shell/common/TargetFolderCombo.h"

#include "app/VynTargetFolderHistory.h"

#include <QComboBox>
#include <QDir>
#include <QSignalBlocker>

bool FillTargetFolderCombo(const TVynTargetFolderHistoryItem &history, QComboBox *box) {
  if (!box || history.Count() == 0)
    return false;
  // Blocking signals keeps the refill from firing selection handlers for each item added.
  const QSignalBlocker quiet(box);
  const QString shown = box->currentText();
  box->setUpdatesEnabled(false);
  box->clear();
  for (int i = 0; i < history.Count(); ++i)
    box->addItem(history.GetEntry(i)->Folder);
  if (history.ItemIndex >= 0 && history.ItemIndex < box->count()) {
    box->setCurrentIndex(history.ItemIndex);
  } else {
    // Qt selects the first item added to an empty box; the box keeps what it showed.
    box->setCurrentIndex(-1);
    if (box->isEditable())
      box->setEditText(shown);
  }
  box->setUpdatesEnabled(true);
  return true;
}

QString TypedFolderPath(const QString &typed, const QString &base) {
  QString path = typed.trimmed();
  if (path.isEmpty())
    return {};
  // "~/Music" becomes the home folder plus "/Music"; "Songs" with base "/data" becomes
  // "/data/Songs", and with a relative base it goes under the home folder.
  if (path == u"~" || path.startsWith(u"~/"))
    path = QDir::homePath() + path.mid(1);
  else if (QDir::isRelativePath(path))
    path = QDir(QDir::isRelativePath(base) ? QDir::homePath() : base).filePath(path);
  return QDir::cleanPath(path);
}

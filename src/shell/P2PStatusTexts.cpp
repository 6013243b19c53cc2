/*
 * Maps P2P status ids to display texts within the range kP2PTextFirstId to kP2PTextLastId. By
 * default texts come from a fixed table, and ids missing from it give an empty text.
 * SetP2PTextReplacement can install a string list that replaces the whole table, indexed from the
 * first id. GetP2PText fills a caller's string and P2PText returns one.
 */
#include "shell/P2PStatusTexts.h"

#include <QHash>

namespace {

// The slots that carry a text; the program shows no other.
const QHash<int, QString> &BuiltInTexts() {
  static const QHash<int, QString> texts{
      {426, QStringLiteral("Queued")},
      {436, QStringLiteral("KB/sec")},
      {462, QStringLiteral("Paused")},
      {464, QStringLiteral("Leech Paused")},
      {465, QStringLiteral("Cancelled")},
      {466, QStringLiteral("Completed")},
      {467, QStringLiteral("Downloading")},
      {468, QStringLiteral("Idle")},
      {469, QStringLiteral("Searching")},
      {470, QStringLiteral("Connecting")},
      {473, QStringLiteral("Users")},
      {523, QStringLiteral("User")},
      {618, QStringLiteral("Uploading")},
      {750, QStringLiteral("Locally paused")},
      {778, QStringLiteral("File Corrupted")},
      {779, QStringLiteral("File Access Error")},
      {819, QStringLiteral("Busy")},
      {821, QStringLiteral("Pushing")},
      {822, QStringLiteral("Waiting for peer")},
      {823, QStringLiteral("Requesting")},
  };
  return texts;
}

// Not owned here; the list must outlive its use, and null restores the built-in texts.
const QStringList *replacement = nullptr;

} // namespace

void GetP2PText(int id, QString &text) {
  text.clear();
  // Out-of-range ids always give an empty text.
  if (id < kP2PTextFirstId || id > kP2PTextLastId)
    return;
  if (replacement) {
    // Position is id minus the first id; an index past the list's end gives an empty string.
    text = replacement->value(id - kP2PTextFirstId);
    return;
  }
  text = BuiltInTexts().value(id);
}

QString P2PText(int id) {
  QString text;
  GetP2PText(id, text);
  return text;
}

void SetP2PTextReplacement(const QStringList *table) {
  replacement = table;
}

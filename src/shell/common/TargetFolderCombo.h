#pragma once

// The target-folder history (TVynTargetFolderHistoryItem, app/VynTargetFolderHistory.h) in
// a box where a download folder is picked. UI thread only.

class QComboBox;
class TVynTargetFolderHistoryItem;

// With a box and entries: the box's items become the folders in list order (in one
// update) and the history's ItemIndex is selected when it is in range; true. Otherwise the
// box is left alone; false.
bool FillTargetFolderCombo(const TVynTargetFolderHistoryItem &history, QComboBox *box);

class QString;

// The folder a text typed into a download-folder box names, cleaned: "~" and "~/..." the
// user's home and below it, as in a file dialog; another relative path below Base (the
// home when Base is empty or relative itself). Empty for a blank text.
QString TypedFolderPath(const QString &typed, const QString &base);

#pragma once

// The target-folder history (TVynTargetFolderHistoryItem, app/VynTargetFolderHistory.h) in
// a box where a download folder is picked. UI thread only.

class QComboBox;
class TVynTargetFolderHistoryItem;

// With a box and entries: the box's items become the folders in list order (in one
// update) and the history's ItemIndex is selected when it is in range; true. Otherwise the
// box is left alone; false.
bool FillTargetFolderCombo(const TVynTargetFolderHistoryItem &history, QComboBox *box);

#pragma once

// The P2P side's texts, looked up by their identifier (108 to 823): the state words the
// download centre shows for P2P downloads, in the language chosen (the store
// "fmP2PStatusTexts", keys "P2PText<id>"). Only the identifiers the program shows carry a
// text; every other slot is empty.
//
// A replacement table can take the place of the built-in texts: when it is set, its slot
// (identifier - 108) is the text. Nothing sets it in the program.

#include <QString>
#include <QStringList>

inline constexpr int kP2PTextFirstId = 108;
inline constexpr int kP2PTextLastId = 823;

// Text := the text of Id; empty for an identifier outside 108..823 or an empty slot.
void GetP2PText(int id, QString &text);
// The same as an answer.
QString P2PText(int id);
// Sets (or, with nullptr, clears) the replacement table; not owned, kept while set.
void SetP2PTextReplacement(const QStringList *table);

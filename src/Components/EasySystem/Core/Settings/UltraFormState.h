#pragma once

// A window's placement (state, left, top, width, height) kept in one section of a
// settings store, with a "Saved" marker.
//
// SaveState and RestoreState only move values between the properties and the store.
// A window that calls them itself copies its placement in first and applies it after:
//
//   state->ReadFromForm(window); state->SaveState();
//   state->RestoreState(); if (state->IsSaved()) state->ApplyToForm(window);
//
// A hooked window (HookOwnerEvents) gets the same done for it: when it is shown its
// saved placement is read and applied, and when it closes its placement is read from it
// and saved.
//
// Keys: "WindowState" (0 normal, 1 minimised, 2 maximised), "Left", "Top", "Width",
// "Height" and "Saved" ("1"). Left/Top/Width/Height are the window's normal geometry
// (without the frame), so a maximised window comes back maximised over its old normal
// bounds. A window manager may ignore the position; size and state still come back.

#include "Components/EasySystem/Core/Settings/UltraRegIniFile.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

enum TWindowState { wsNormal, wsMinimized, wsMaximized };

class TUltraFormState : public QObject {
public:
  // Owner: the window (a top-level QWidget) whose placement is kept, or any object.
  explicit TUltraFormState(QObject *Owner = nullptr);
  ~TUltraFormState() override;

  QString Section() const { return FSection; }
  void SetSection(const QString &Value) { FSection = Value; }
  // Not owned; when the store is freed the reference is cleared on its own.
  TUltraRegIniFile *RegIniFile() const { return FRegIniFile.data(); }
  virtual void SetRegIniFile(TUltraRegIniFile *Store);

  TWindowState WindowState = wsNormal;
  qint32 Left = 0;
  qint32 Top = 0;
  qint32 Width = 0;
  qint32 Height = 0;

  // Section() when set; else the owner window's object name + "FormState" (its class
  // name when unnamed); else "FormState".
  QString SectionName() const;

  // With a store: writes the six keys. Without one: nothing.
  virtual void SaveState();
  // With a store: reads the keys (the current values as defaults; the state defaults to
  // normal). Without one: nothing.
  virtual void RestoreState();
  // The section's "Saved"; false without a store.
  bool IsSaved();

  // When the owner is a window: restore and apply when it is shown, read and save when it
  // closes.
  virtual void HookOwnerEvents();
  virtual void UnhookOwnerEvents();

  // Records Form's left, top, width and height, unless it is maximised while a positive
  // width and height are held already (the size it had before); then SaveState.
  void SaveBounds(const QWidget *Form);

  // Copy the window's normal geometry and state into the properties, and back.
  void ReadFromForm(const QWidget *Form);
  void ApplyToForm(QWidget *Form) const;

protected:
  bool eventFilter(QObject *Watched, QEvent *Event) override;
  virtual void DoShow();
  virtual void DoClose();

private:
  QWidget *OwnerForm() const;

  QString FSection;
  QPointer<TUltraRegIniFile> FRegIniFile;
  bool FHooked = false;
};

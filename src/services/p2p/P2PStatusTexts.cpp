#include "services/p2p/P2PStatusTexts.h"

#include "Components/EasySystem/Core/Application/UltraGlobalResource.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "Components/EasySystem/Core/System/UltraPaths.h"

#include <memory>

namespace {

// The texts of the language chosen: the store "fmP2PStatusTexts" ("P2PText<id>") on the
// program's dispatcher, made again when another dispatcher or program folder took the
// place of its own (tests).
const TUltraTextStore &Texts() {
  static std::unique_ptr<TUltraTextStore> store;
  static QString folder;
  TUltraLangDispatcher *dispatcher = fmUltraGlobalRes ? fmUltraGlobalRes->LangDispatcher : nullptr;
  if (!store || store->Dispatcher() != dispatcher || folder != ProgramPath) {
    store = std::make_unique<TUltraTextStore>(QStringLiteral("fmP2PStatusTexts"), dispatcher);
    folder = ProgramPath;
  }
  return *store;
}

const QStringList *replacement = nullptr;

} // namespace

void GetP2PText(int id, QString &text) {
  text.clear();
  if (id < kP2PTextFirstId || id > kP2PTextLastId)
    return;
  if (replacement) {
    text = replacement->value(id - kP2PTextFirstId);
    return;
  }
  const QString key = QStringLiteral("P2PText") + QString::number(id);
  if (Texts().HasText(key))
    text = Texts().GetText(key);
}

QString P2PText(int id) {
  QString text;
  GetP2PText(id, text);
  return text;
}

void SetP2PTextReplacement(const QStringList *table) {
  replacement = table;
}

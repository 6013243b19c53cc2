#pragma once

// What the library, the media browser and the shell share and no single window owns: the
// library texts, the pictures of the rating steps and the builder of the rating menu.
//
// The library texts are the store "fmLocalGlobalResource" on the program's language
// dispatcher (when it exists as the resource is made; English otherwise): they follow the
// language the user picks, as every other text does. One resource exists between
// InstallMediaBrowser and UninstallMediaBrowser; it serves the library's text lookups
// (IVynLibraryTexts). User-interface thread only.

#include "Components/EasySystem/Controls/ImageList.h"
#include "Components/EasySystem/Core/Application/UltraLanguage.h"
#include "library/model/VynMediaBrowserIntf.h"

#include <QString>
#include <functional>

class QAction;
class QMenu;

class TfmLocalGlobalResource : public IVynLibraryTexts {
public:
  static constexpr int kRatingSteps = 6;

  // Loads the texts and the six 80 x 16 pictures of "ImageLists/ilRating.bmp" under
  // ImagesPath (none when the file is missing).
  TfmLocalGlobalResource();
  ~TfmLocalGlobalResource() override;
  TfmLocalGlobalResource(const TfmLocalGlobalResource &) = delete;
  TfmLocalGlobalResource &operator=(const TfmLocalGlobalResource &) = delete;

  TUltraTextStore langGlobal;
  // Picture n shows rating step n (0 to 5 stars).
  TImageList ilRating{80, 16};

  QString Text(const QString &key) const override { return langGlobal.GetText(key); }

  // The name of a rating on the scale 0 to 10: step Rating / 2 (truncated toward zero)
  // gives the text "Rate0" to "Rate5"; any other step an empty text.
  QString GetRatingCaption(int rating) const;

  using TRatingClick = std::function<void(QAction *item)>;
  // Fills Menu with six checkable items, step 5 down to 0, captioned by GetRatingCaption of
  // step x 2, each carrying its step as its data, checked one at a time within one
  // exclusive group of the menu for GroupIndex; with ShowImages each shows the step's
  // picture. What the menu held before is deleted first, its rating groups too. OnClick
  // gets the triggered item. Nothing for a null menu.
  void BuildRatingMenu(QMenu *menu, int groupIndex, bool showImages, const TRatingClick &onClick);
};

// The resource while the browser is installed; nullptr otherwise.
TfmLocalGlobalResource *LocalGlobalResource();
// Makes the resource (once) and answers it.
TfmLocalGlobalResource &CreateLocalGlobalResource();
void FreeLocalGlobalResource();

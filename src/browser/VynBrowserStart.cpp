/*
 * Plugs the media browser into the library. InstallMediaBrowser registers the browser classes and
 * sets the library texts and a factory that makes show resources and song-property dialogs.
 * UninstallMediaBrowser takes back only what is still its own and then frees the shared resources.
 */
#include "browser/VynBrowserStart.h"

#include "browser/LocalGlobalResource.h"
#include "browser/MediaCenterResource.h"
#include "browser/SongProperties.h"
#include "browser/VynMediaShowResource.h"
#include "library/model/VynMediaBrowserIntf.h"

#include <QObject>

namespace {

class TVynMediaBrowserFactory : public IVynMediaBrowserFactory {
public:
  std::unique_ptr<IVynMediaShowResource> CreateShowResource() override {
    return std::make_unique<TVynMediaShowResource>();
  }
  std::unique_ptr<QObject> CreateSongProperties(TVynMediaCenter *mediaCenter,
                                                TVynSongsManager *songs) override {
    auto dialog = std::make_unique<TfmSongProperties>();
    dialog->MediaCenter = mediaCenter;
    dialog->SetSongsManager(songs);
    return dialog;
  }
};

TVynMediaBrowserFactory Factory;

} // namespace

void InstallMediaBrowser() {
  RegisterBrowserClasses();
  SetVynLibraryTexts(&CreateLocalGlobalResource());
  SetVynMediaBrowserFactory(&Factory);
}

void UninstallMediaBrowser() {
  // The check compares addresses with the one static factory, so a factory that someone else
  // installed afterwards stays in place.
  if (VynMediaBrowserFactory() == &Factory)
    SetVynMediaBrowserFactory(nullptr);
  if (VynLibraryTexts() == LocalGlobalResource())
    SetVynLibraryTexts(nullptr);
  FreeMediaCenterResource();
  FreeLocalGlobalResource();
}

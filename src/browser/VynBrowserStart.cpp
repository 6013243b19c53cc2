#include "browser/VynBrowserStart.h"

#include "browser/LocalGlobalResource.h"
#include "browser/MediaCenterResource.h"
#include "browser/VynMediaShowResource.h"
#include "library/VynMediaBrowserIntf.h"

#include <QObject>

namespace {

class TVynMediaBrowserFactory : public IVynMediaBrowserFactory {
public:
  std::unique_ptr<IVynMediaShowResource> CreateShowResource() override {
    return std::make_unique<TVynMediaShowResource>();
  }
  // The song-properties dialog is not built yet.
  std::unique_ptr<QObject> CreateSongProperties(TVynMediaCenter *, TVynSongsManager *) override {
    return nullptr;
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
  if (VynMediaBrowserFactory() == &Factory)
    SetVynMediaBrowserFactory(nullptr);
  if (VynLibraryTexts() == LocalGlobalResource())
    SetVynLibraryTexts(nullptr);
  FreeMediaCenterResource();
  FreeLocalGlobalResource();
}

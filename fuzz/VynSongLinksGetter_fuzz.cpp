// Feeds the engine-file loader: the input is an engine definition file (INI text) up to
// the first zero byte, then the text of a song page. The engine is loaded from the file,
// a row is resolved through its hint rules, and the page's links are collected and filtered
// by its settings, all without a network.
#include "FuzzFiles.h"
#include "Modules/CommonLib/MediaFormatComCtrl.h"
#include "Modules/MediaFormats/VynFormats.h"
#include "online/search/VynSongLinksGetter.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  new QCoreApplication(*argc, *argv); // lives for the run
  RegisterMediaFormatsModule();
  ConnectMediaFormats();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
  const qsizetype split = input.indexOf('\0');
  const QByteArray ini = split < 0 ? input : input.left(split);
  const QString page = split < 0 ? QString() : QString::fromUtf8(input.mid(split + 1));

  TVynSongLinksGetterObject engine;
  engine.LoadEngineFile(FuzzInputFile(ini, "engine"));
  engine.GetSongDownloadUrlType = sdutHint; // no song page is fetched
  qsizetype seen = 0;
  engine.OnGetData = [&](TVynSongLinksValidItem *, TVynOnlineSongLinkDataItem *record) {
    seen += record->SongUrls()->Count();
  };
  TVynOnlineSongLinkDataItem row;
  row.AddUrl(page.left(64), page.left(256), 0, 0);
  row.SongTitle = page.left(32);
  engine.OnlineSearcher()->OnGetData(engine.OnlineSearcher(), &row);

  TVynSongLinksValidItem item;
  item.GetObject = &engine;
  item.SetData(&row);
  item.Referer = engine.OnlineSearcher()->SearchRootUrl;
  item.SongLinkHtml = page;
  item.ParseLinks();
  seen += item.Data()->SongUrls()->Count() + engine.OnlineSearcher()->BuildQueryUrl().size();
  if (seen < 0)
    __builtin_trap();
  return 0;
}

/*
 * Registers the online subsystem's persistent classes with the class registry in one call: the
 * download file, URL, slice and multi-download items, the multi-download manager, the local
 * download records, and the online search and song-link items.
 */
#include "online/OnlineClasses.h"

#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "online/download/UltraDownloadFileItem.h"
#include "online/download/UltraMultiDownloadItem.h"
#include "online/download/UltraMultiDownloadMan.h"
#include "online/download/UltraMultiDownloadParts.h"
#include "online/download/VynLocalDownloadManager.h"
#include "online/search/VynOnlineSongItems.h"
#include "online/search/VynSongDownloadItemExData.h"
#include "online/search/VynSongSearchSongLinksGroupItem.h"

void RegisterOnlineClasses() {
  // The types go in as one template argument list, so a new type is registered by adding it here.
  RegisterUltraClasses<TVynOnlineSongMultiUrlItem, TVynOnlineSongLinkDataItem,
                       TUltraDownloadFileItem, TUltraMultiDownloadUrlItem, TUltraDownSliceItem,
                       TUltraMultiDownloadItem, TUltraMultiDownloadMan, TVynLocalDownItemObject,
                       TVynLocalDownCompleteItem, TVynLocalDownTrashItem,
                       TVynSongDownloadItemExData, TVynSongDownloadUrlItemExData,
                       TVynSongSearchSongLinksGroupItem>();
}

#include "online/OnlineClasses.h"

#include "Components/EasySystem/Core/Storage/UltraClassRegistry.h"
#include "online/UltraDownloadFileItem.h"
#include "online/UltraMultiDownloadItem.h"
#include "online/UltraMultiDownloadMan.h"
#include "online/UltraMultiDownloadParts.h"
#include "online/VynLocalDownloadManager.h"
#include "online/VynOnlineSongItems.h"
#include "online/VynSongDownloadItemExData.h"
#include "online/VynSongSearchLinkGroups.h"

void RegisterOnlineClasses() {
  RegisterUltraClasses<TVynOnlineSongMultiUrlItem, TVynOnlineSongLinkDataItem,
                       TUltraDownloadFileItem, TUltraMultiDownloadUrlItem, TUltraDownSliceItem,
                       TUltraMultiDownloadItem, TUltraMultiDownloadMan, TVynLocalDownItemObject,
                       TVynLocalDownCompleteItem, TVynLocalDownTrashItem,
                       TVynSongDownloadItemExData, TVynSongDownloadUrlItemExData,
                       TVynSongSearchSongLinksGroupItem>();
}

#include "Components/Platform/FileModes.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

void MakeUserOnly(const QString &Path) {
  if (Path.isEmpty())
    return;
  const int fd = ::open(QFile::encodeName(Path).constData(),
                        O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    return;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
    ::fchmod(fd, st.st_mode & 07700);
  ::close(fd);
}

} // namespace Platform

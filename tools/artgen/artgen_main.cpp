// artgen MANIFEST OUTPUT_FOLDER: renders every picture the manifest names into the
// folder and checks the result. Exit status 1, with the problems on standard error, when
// any picture could not be made as the manifest says.

#include "artgen/ArtRender.h"

#include <QGuiApplication>
#include <cstdio>

int main(int argc, char *argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList arguments = app.arguments().mid(1);
  if (arguments.size() != 2) {
    std::fprintf(stderr, "usage: artgen MANIFEST OUTPUT_FOLDER\n");
    return 2;
  }
  const TArtManifest manifest = ReadArtManifest(arguments.at(0));
  QStringList problems = manifest.Errors;
  if (problems.isEmpty())
    problems = RenderArtManifest(manifest, arguments.at(1));
  if (problems.isEmpty())
    problems = CheckArtOutput(manifest, arguments.at(1));
  for (const QString &problem : problems)
    std::fprintf(stderr, "artgen: %s\n", qPrintable(problem));
  return problems.isEmpty() ? 0 : 1;
}

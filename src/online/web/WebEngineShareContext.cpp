#include "online/web/WebEngineShareContext.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>

// QtGui's global share context (exported by QtGui for the web engine and the widgets' GL
// composition; no public header declares the setter).
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

namespace {

QOpenGLContext *placeholder = nullptr; // stands from the start until the real one is made
bool deferred = false;
QOpenGLContext *made = nullptr; // the share context, once the first page needs it

// Qt Quick's software renderer draws the views (graphicsApi() still names the default
// RHI's API then; the backend's name tells).
bool DrawnInSoftware() {
  return QQuickWindow::sceneGraphBackend() == QLatin1String("software");
}

void FreeShareContext() {
  if (qt_gl_global_share_context() == made)
    qt_gl_set_global_share_context(nullptr);
  delete made;
  made = nullptr;
}

} // namespace

void DeferWebEngineShareContext() {
  if (deferred || QCoreApplication::instance() || qt_gl_global_share_context())
    return;
  deferred = true;
  // The attribute is set now, as the web engine wants (a web view's scene then keeps its
  // context when it moves to another window); QGuiApplication and QtWebEngine's start
  // routine make the context only while there is no global one. The placeholder is never
  // made; it only stands there.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  placeholder = new QOpenGLContext;
  qt_gl_set_global_share_context(placeholder);
}

void MakeWebEngineShareContext() {
  if (!deferred || made || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ||
      DrawnInSoftware())
    return;
  // What the engine's start routine would have done.
  made = new QOpenGLContext;
  made->setFormat(QSurfaceFormat::defaultFormat());
  made->create();
  qt_gl_set_global_share_context(made);
  delete placeholder;
  placeholder = nullptr;
  qAddPostRoutine(FreeShareContext);
}

void DrawWebViewsInSoftware() {
  // QtWebEngine asks for OpenGL when its library loads; this comes later (before the
  // application object) and holds.
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

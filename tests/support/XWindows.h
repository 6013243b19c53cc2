#pragma once

// The windows of a virtual X server (scripts/xvfb-test) seen from outside the program that
// shows them: our own xcb connection reads the window manager's client list, titles, sizes,
// positions and pictures, and asks the window manager to close a window; xdotool moves the
// real pointer and types on the real keyboard, as a user does.
// Tests that include it link PkgConfig::XCB.

#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <xcb/xcb.h>

namespace ZydTest {

// The atom of Name on Connection; none when the server cannot give it.
inline xcb_atom_t InternAtom(xcb_connection_t *connection, const char *name) {
  auto *reply = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
  free(reply);
  return atom;
}

class XClients {
public:
  XClients() : connection_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
  }
  ~XClients() { xcb_disconnect(connection_); }
  XClients(const XClients &) = delete;
  XClients &operator=(const XClients &) = delete;

  bool Connected() const { return !xcb_connection_has_error(connection_); }
  // The screen's root window.
  xcb_window_t Root() const { return root_; }

  // The windows the window manager manages (mapped top-level windows) of a process.
  QList<xcb_window_t> WindowsOf(qint64 pid) {
    QList<xcb_window_t> found;
    for (xcb_window_t window : Property(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))
      if (PidOf(window) == quint32(pid))
        found << window;
    return found;
  }

  // The windows of a process that show on the screen, with or without a window manager:
  // viewable windows among the root's children and, inside a manager's frames, theirs.
  QList<xcb_window_t> ShownWindowsOf(qint64 pid) {
    QList<xcb_window_t> found;
    for (xcb_window_t top : Children(root_)) {
      if (!Viewable(top))
        continue;
      for (xcb_window_t window : QList<xcb_window_t>{top} + Children(top))
        if (Viewable(window) && PidOf(window) == quint32(pid))
          found << window;
    }
    return found;
  }

  // What the screen holds, for a failure message: whether a window manager runs, then a line
  // for each viewable window of the first two levels that names its process (window, process,
  // managed or not, title).
  QString Describe() {
    const QList<xcb_window_t> managed = Property(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW);
    QString text = Property(root_, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW).isEmpty()
                       ? QStringLiteral("no window manager\n")
                       : QStringLiteral("a window manager runs\n");
    for (xcb_window_t top : Children(root_))
      for (xcb_window_t window : QList<xcb_window_t>{top} + Children(top))
        if (const quint32 pid = PidOf(window); pid != 0 && Viewable(window))
          text += QStringLiteral("window %1, process %2, %3: \"%4\"\n")
                      .arg(window)
                      .arg(pid)
                      .arg(managed.contains(window) ? "managed" : "not managed")
                      .arg(Title(window));
    return text;
  }

  // The managed windows of a process whose title is Title.
  QList<xcb_window_t> WindowsTitled(qint64 pid, const QString &title) {
    QList<xcb_window_t> found;
    for (xcb_window_t window : WindowsOf(pid))
      if (Title(window) == title)
        found << window;
    return found;
  }

  QSize Size(xcb_window_t window) {
    auto *reply =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    const QSize size = reply ? QSize(reply->width, reply->height) : QSize();
    free(reply);
    return size;
  }

  // The screen position of the window's top left corner (inside the window manager's frame).
  QPoint Origin(xcb_window_t window) {
    auto *reply = xcb_translate_coordinates_reply(
        connection_, xcb_translate_coordinates(connection_, window, root_, 0, 0), nullptr);
    const QPoint origin = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    free(reply);
    return origin;
  }

  QString Title(xcb_window_t window) {
    auto *reply =
        xcb_get_property_reply(connection_,
                               xcb_get_property(connection_, 0, window, Atom("_NET_WM_NAME"),
                                                Atom("UTF8_STRING"), 0, 1024),
                               nullptr);
    QString title;
    if (reply)
      title = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                xcb_get_property_value_length(reply));
    free(reply);
    return title;
  }

  // The windows the server holds below Window.
  QList<xcb_window_t> Children(xcb_window_t window) {
    QList<xcb_window_t> children;
    if (auto *reply =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr)) {
      const xcb_window_t *list = xcb_query_tree_children(reply);
      for (int i = 0; i < xcb_query_tree_children_length(reply); ++i)
        children << list[i];
      free(reply);
    }
    return children;
  }

  // What a mapped window shows, the windows inside it included (Qt's grab leaves them out),
  // on a 24-bit screen; a null picture when it cannot be read.
  QImage Grab(xcb_window_t window, const QSize &size) {
    QImage picture;
    if (size.isEmpty())
      return picture;
    if (auto *reply =
            xcb_get_image_reply(connection_,
                                xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                              uint16_t(size.width()), uint16_t(size.height()), ~0u),
                                nullptr)) {
      if (reply->depth == 24 &&
          xcb_get_image_data_length(reply) >= size.width() * size.height() * 4)
        picture = QImage(xcb_get_image_data(reply), size.width(), size.height(), size.width() * 4,
                         QImage::Format_RGB32)
                      .copy();
      free(reply);
    }
    return picture;
  }
  QImage Grab(xcb_window_t window) { return Grab(window, Size(window)); }

  // The managed windows from the bottom of the stack to its top.
  QList<xcb_window_t> Stacking() {
    return Property(root_, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
  }
  // Both windows are managed and Upper lies higher in the stack.
  bool Over(xcb_window_t upper, xcb_window_t lower) {
    const QList<xcb_window_t> stack = Stacking();
    return stack.contains(lower) && stack.indexOf(upper) > stack.indexOf(lower);
  }
  // The window's _NET_WM_STATE holds the state Name ("_NET_WM_STATE_ABOVE").
  bool InState(xcb_window_t window, const char *name) {
    return Property(window, "_NET_WM_STATE", XCB_ATOM_ATOM).contains(Atom(name));
  }

  // The window's _NET_WM_WINDOW_TYPE holds the type Name ("_NET_WM_WINDOW_TYPE_DIALOG").
  bool OfType(xcb_window_t window, const char *name) {
    return Property(window, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM).contains(Atom(name));
  }

  // Asks the window manager to close the window, as the close box does.
  void Close(xcb_window_t window) {
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = Atom("_NET_CLOSE_WINDOW");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2; // from a pager or a user's tool
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    xcb_flush(connection_);
  }

private:
  bool Viewable(xcb_window_t window) {
    auto *reply = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    free(reply);
    return viewable;
  }

  // The process a window names (_NET_WM_PID); 0 when it names none.
  quint32 PidOf(xcb_window_t window) {
    const QList<quint32> owner = Property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
    return owner.isEmpty() ? 0 : owner.first();
  }

  xcb_atom_t Atom(const char *name) { return InternAtom(connection_, name); }

  QList<quint32> Property(xcb_window_t window, const char *name, xcb_atom_t type) {
    auto *reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, Atom(name), type, 0, 4096), nullptr);
    QList<quint32> values;
    if (reply && reply->format == 32) {
      const auto *data = static_cast<const quint32 *>(xcb_get_property_value(reply));
      for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
        values << data[i];
    }
    free(reply);
    return values;
  }

  xcb_connection_t *connection_;
  xcb_window_t root_ = 0;
};

// A notification area on the virtual X server, as a desktop's panel gives one: a small
// window of its own connection at the screen's bottom right corner owns the screen's tray
// selection "_NET_SYSTEM_TRAY_S0", says so to the root window (the MANAGER message), so Qt
// finds a tray (isSystemTrayAvailable), and embeds the icon that asks to dock (the system
// tray protocol with XEmbed): the icon shows there and takes the pointer's clicks, and Qt's
// balloons point at it. Its requests are served from the Qt event loop of the test (a
// socket notifier on the connection). The tray goes with the object (its window destroyed,
// the selection free again).
class FakeTray {
public:
  static constexpr int kSide = 24;

  FakeTray() : connection_(xcb_connect(nullptr, nullptr)) {
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    window_ = xcb_generate_id(connection_);
    const uint32_t values[] = {screen->white_pixel, 1}; // its own colour, no window manager
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root,
                      int16_t(screen->width_in_pixels - kSide),
                      int16_t(screen->height_in_pixels - kSide), kSide, kSide, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection_, window_);
    const xcb_atom_t selection = InternAtom(connection_, "_NET_SYSTEM_TRAY_S0");
    opcode_ = InternAtom(connection_, "_NET_SYSTEM_TRAY_OPCODE");
    xembed_ = InternAtom(connection_, "_XEMBED");
    xcb_set_selection_owner(connection_, window_, selection, XCB_CURRENT_TIME);
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = screen->root;
    event.type = InternAtom(connection_, "MANAGER");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = selection;
    event.data.data32[2] = window_;
    xcb_send_event(connection_, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    auto *owner = xcb_get_selection_owner_reply(
        connection_, xcb_get_selection_owner(connection_, selection), nullptr);
    owned_ = owner && owner->owner == window_;
    free(owner);
    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Serve(); });
    Serve();
  }
  ~FakeTray() {
    notifier_.reset();
    xcb_destroy_window(connection_, window_);
    xcb_flush(connection_);
    xcb_disconnect(connection_);
  }
  FakeTray(const FakeTray &) = delete;
  FakeTray &operator=(const FakeTray &) = delete;

  // The selection is ours: the screen has a tray.
  bool Owned() const { return owned_; }

private:
  // Embeds each icon that asks to dock: taken into the tray's window, shown, and told.
  void Serve() {
    while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
      const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
      if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE && message->type == opcode_ &&
          message->data.data32[1] == 0 /* SYSTEM_TRAY_REQUEST_DOCK */) {
        const xcb_window_t icon = message->data.data32[2];
        xcb_reparent_window(connection_, icon, window_, 1, 1);
        xcb_map_window(connection_, icon);
        xcb_client_message_event_t notify = {};
        notify.response_type = XCB_CLIENT_MESSAGE;
        notify.format = 32;
        notify.window = icon;
        notify.type = xembed_;
        notify.data.data32[0] = XCB_CURRENT_TIME;
        notify.data.data32[1] = 0; // XEMBED_EMBEDDED_NOTIFY
        notify.data.data32[3] = window_;
        xcb_send_event(connection_, 0, icon, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&notify));
      }
      free(event);
    }
    xcb_flush(connection_);
  }

  xcb_connection_t *connection_;
  xcb_window_t window_ = 0;
  xcb_atom_t opcode_ = 0, xembed_ = 0;
  bool owned_ = false;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// The environment the built program runs in on the virtual X server, with Home as its home
// folder: it plays silently; its web engine runs without its GPU thread (the server's GL is
// a software one, and that thread has failed to set up its command buffers there on a
// loaded machine, leaving the window unshown; the program draws its pages as it does for a
// user) and sends other sites' pages to a proxy,
// by default an address where nothing listens, so nothing leaves the machine (loopback
// addresses are reached directly); another proxy (a test's recording one) is also handed to
// the program's own transfers through the environment; as root its sandbox is off.
inline QProcessEnvironment ProgramEnvironment(const QString &home,
                                              const QString &proxy = QStringLiteral("127.0.0.1:9")) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ZYD_PLAYER_HOME", home);
  environment.insert("ZYD_PLAYER_AO", "null");
  environment.insert("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --proxy-server=" + proxy);
  environment.remove("QT_QUICK_BACKEND");
  if (::geteuid() == 0)
    environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
  if (proxy != QLatin1String("127.0.0.1:9")) {
    for (const char *name : {"http_proxy", "https_proxy", "ftp_proxy", "all_proxy", "HTTP_PROXY",
                             "HTTPS_PROXY", "FTP_PROXY", "ALL_PROXY"})
      environment.insert(name, "http://" + proxy);
    for (const char *name : {"no_proxy", "NO_PROXY"})
      environment.insert(name, "127.0.0.0/8,localhost");
  }
  return environment;
}

// Runs xdotool with Arguments (its commands chain: "mousemove", "100", "200", "click", "1");
// true when it ended well.
inline bool Xdotool(const QStringList &arguments) {
  return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace ZydTest

// The key echo of a line edit on the X server, measured from outside the program that shows
// it, as a user feels it:
//   zyd_key_echo WINDOW X Y WIDTH HEIGHT [--keys N] [--gap-ms MS] [--until FILE] [--each]
// Sends keys through XTest to the focused window (the letters "a" to "l", then as many
// BackSpaces, again and again) and times each from its press until the pixels of the
// rectangle X Y WIDTH HEIGHT of WINDOW (the edit's box) change in three columns or more (the
// blinking caret changes one); then waits MS (default 150) before the next key. Stops after N
// keys (default 200), once FILE exists, or at SIGINT or SIGTERM, and prints the number of
// keys, the median, 95th percentile and longest echo in ms, how many took over 100 ms and
// how many showed nothing within 3 s; with --each also one line per key. The window's box
// must be on top and the edit must have the keyboard focus.
// Exit code 1 when the server, the window or the keys cannot be reached.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace {

volatile std::sig_atomic_t stopAsked = 0;

// The keycode whose first keysym is Keysym; 0 for none.
xcb_keycode_t KeycodeOf(xcb_connection_t *connection, xcb_keysym_t keysym) {
  const xcb_setup_t *setup = xcb_get_setup(connection);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto *reply = xcb_get_keyboard_mapping_reply(
      connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)),
      nullptr);
  xcb_keycode_t found = 0;
  if (reply) {
    const xcb_keysym_t *keysyms = xcb_get_keyboard_mapping_keysyms(reply);
    for (int i = 0; i < count && found == 0; ++i)
      if (keysyms[i * reply->keysyms_per_keycode] == keysym)
        found = xcb_keycode_t(setup->min_keycode + i);
    free(reply);
  }
  return found;
}

// The pixels of the rectangle; empty when they cannot be read.
std::vector<uint32_t> Pixels(xcb_connection_t *connection, xcb_window_t window, int x, int y,
                             int width, int height) {
  std::vector<uint32_t> pixels;
  if (auto *reply = xcb_get_image_reply(
          connection,
          xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, int16_t(x), int16_t(y),
                        uint16_t(width), uint16_t(height), ~0u),
          nullptr)) {
    if (reply->depth == 24 && xcb_get_image_data_length(reply) >= width * height * 4) {
      const auto *data = reinterpret_cast<const uint32_t *>(xcb_get_image_data(reply));
      pixels.assign(data, data + width * height);
    }
    free(reply);
  }
  return pixels;
}

// The number of columns in which the two pictures differ.
int ChangedColumns(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, int width) {
  int columns = 0;
  for (int x = 0; x < width; ++x)
    for (size_t i = size_t(x); i < a.size(); i += size_t(width))
      if ((a[i] ^ b[i]) & 0xffffff) {
        ++columns;
        break;
      }
  return columns;
}

double Quantile(std::vector<double> values, double q) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

} // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList arguments = app.arguments().mid(1);
  const auto option = [&](const QString &name, const QString &fallback) {
    const qsizetype at = arguments.indexOf(name);
    if (at < 0 || at + 1 >= arguments.size())
      return fallback;
    const QString value = arguments[at + 1];
    arguments.remove(at, 2);
    return value;
  };
  const int keys = option("--keys", "200").toInt();
  const int gapMs = option("--gap-ms", "150").toInt();
  const QString until = option("--until", {});
  const bool each = arguments.removeAll("--each") > 0;
  if (arguments.size() != 5) {
    std::fprintf(stderr, "usage: %s WINDOW X Y WIDTH HEIGHT [--keys N] [--gap-ms MS] "
                         "[--until FILE] [--each]\n", argv[0]);
    return 2;
  }
  const xcb_window_t window = xcb_window_t(arguments[0].toUInt(nullptr, 0));
  const int x = arguments[1].toInt(), y = arguments[2].toInt();
  const int width = arguments[3].toInt(), height = arguments[4].toInt();
  std::signal(SIGINT, [](int) { stopAsked = 1; });
  std::signal(SIGTERM, [](int) { stopAsked = 1; });

  xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection)) {
    std::fprintf(stderr, "no X server\n");
    return 1;
  }
  std::vector<xcb_keycode_t> typed;
  for (xcb_keysym_t letter = 'a'; letter <= 'l'; ++letter)
    typed.push_back(KeycodeOf(connection, letter));
  const xcb_keycode_t backSpace = KeycodeOf(connection, 0xff08);
  if (std::count(typed.begin(), typed.end(), 0) > 0 || backSpace == 0 ||
      Pixels(connection, window, x, y, width, height).empty()) {
    std::fprintf(stderr, "the keys or the window's pixels cannot be reached\n");
    return 1;
  }

  std::vector<double> echoes;
  int lost = 0;
  for (int n = 0; n < keys && !stopAsked && (until.isEmpty() || !QFileInfo::exists(until)); ++n) {
    const int step = n % int(2 * typed.size());
    const xcb_keycode_t key = step < int(typed.size()) ? typed[size_t(step)] : backSpace;
    const std::vector<uint32_t> before = Pixels(connection, window, x, y, width, height);
    QElapsedTimer timer;
    timer.start();
    xcb_test_fake_input(connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(connection, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(connection);
    double echo = -1;
    while (timer.elapsed() < 3000) {
      const std::vector<uint32_t> now = Pixels(connection, window, x, y, width, height);
      if (!now.empty() && ChangedColumns(before, now, width) >= 3) {
        echo = double(timer.nsecsElapsed()) / 1e6;
        break;
      }
      QThread::usleep(500);
    }
    if (echo < 0)
      ++lost;
    else
      echoes.push_back(echo);
    if (each)
      std::printf("key %d echo %.1f ms\n", n, echo);
    QThread::msleep(gapMs);
  }
  xcb_disconnect(connection);
  const long over = std::count_if(echoes.begin(), echoes.end(), [](double ms) { return ms > 100; });
  std::printf("keys %zu median %.1f ms p95 %.1f ms longest %.1f ms over-100ms %ld lost %d\n",
              echoes.size() + size_t(lost), Quantile(echoes, 0.5), Quantile(echoes, 0.95),
              echoes.empty() ? 0.0 : *std::max_element(echoes.begin(), echoes.end()), over, lost);
  return 0;
}

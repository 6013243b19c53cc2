#pragma once

// The link to the companion recording program "Sondrift" in the program folder: the
// adapter starts it when it is not running, reaches it, and hands it a song (title,
// artist, album, file path) and the download folder as two fixed-size blocks.
//
// Each side is a user-only local socket (Platform/UserSocket.h) named after its title, in
// the user's runtime folder ($XDG_RUNTIME_DIR, else UserDataPath + "Runtime/", mode 0700):
// the companion listens as CompanionTitle, this program (its signaler) as SignalerTitle.
// On a connection each side writes frames: Int32 block id, Int32 byte count, then the
// bytes, little-endian.
//
//   id    direction                            size   content
//   7750  to the companion (read from PeerWnd)   1024  song block: four short strings
//   7752  to the companion (read from PeerWnd)    768  paths block: three short strings
//   7751  from the companion                     any   ignored
//
// A short string takes 256 bytes: a length byte (0 to 255) and that many bytes of UTF-8;
// the bytes after the text stay as the buffer held them (the buffer is zero at creation).
// The song block holds title, artist, album and the file's path at 0, 256, 512 and 768;
// the paths block holds the download folder three times, at 0, 256 and 512.
//
// The sender of a frame is the connection it arrives on. Song and paths blocks are read
// only from PeerWnd (the connection the adapter opens when it is created, to a copy that
// already listens as the signaler) and only with their exact sizes, and nothing takes them
// (the trace notes each); frames on the companion link and at the adapter's own socket are
// read and ignored. A frame with an unknown id, a wrong size or a negative count closes its
// connection.
//
// User-interface thread only. Connect waits for a companion it has started with the event
// loop running; a hand-over started meanwhile answers false at once and changes nothing.

#include <QLocalSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <span>

class QLocalServer;

class TVynTransmitAdapter : public QObject {
public:
  using TNotifyEvent = std::function<void(TVynTransmitAdapter *sender)>;
  // Fills the song block (TVynSongItem::GetTransmitInfo); false when it cannot.
  using TFillSongBlock = std::function<bool(std::span<char, 1024> block)>;

  static constexpr qint32 kSongBlockId = 7750;
  static constexpr qint32 kAnswerBlockId = 7751;
  static constexpr qint32 kPathsBlockId = 7752;
  static constexpr int kSongBlockSize = 1024;
  static constexpr int kPathsBlockSize = 768;
  static constexpr int kShortStringSize = 256;
  static constexpr int kFrameHeaderSize = 8;
  static const QString CompanionTitle; // "{B9E314B6-7FEF-43CD-A698-1710294BA291}"
  static const QString SignalerTitle;  // "{EBF83D57-7CC2-443D-8EA3-73F696862864}"

  // Connects to a copy already listening as the signaler (PeerWnd) and to a running
  // companion; does not listen (StartSignaler).
  explicit TVynTransmitAdapter(QObject *owner = nullptr);
  ~TVynTransmitAdapter() override;

  // ProgramPath + "Sondrift".
  static QString GetCompanionFileName();
  // The socket of the program with that title; empty when the user has no private folder.
  static QString SocketName(const QString &title);
  // Text as a short string: its UTF-8 cut to 255 bytes on a character boundary, after a
  // length byte; the rest of Slot is left as it is.
  static void PutShortString(std::span<char, kShortStringSize> slot, const QString &text);

  // Bytes 0-1023 and 1024-1791 of the transmit buffer.
  std::span<char, kSongBlockSize> SongBlock() {
    return std::span(TransmitBuffer).first<kSongBlockSize>();
  }
  std::span<char, kPathsBlockSize> PathsBlock() {
    return std::span(TransmitBuffer).subspan<kSongBlockSize, kPathsBlockSize>();
  }

  // CompanionWnd := a connection to the companion, PeerWnd := one to a copy listening as the
  // signaler (each none when nobody listens, or a process of another user does).
  void FindPeers();
  // The signaler's start step: listens as SignalerTitle, unless PeerWnd is set (that copy
  // holds the name). True when listening.
  bool StartSignaler();
  // Stops listening as the signaler; its socket file goes with it. The program's clean end
  // calls it: the process ends without running destructors.
  void StopSignaler();

  // Reaches the companion: 0 when its program file does not exist (nothing is started); 2
  // when it is running; else starts it ("-RUN", ProgramBaseName), waits for it and gives 1,
  // reached or not. OnConnected fires when it was reached.
  int Connect();
  // Tries to connect to the program with that title WaitTries times, WaitIntervalMs apart,
  // with the event loop running between tries; the connection, or nullptr.
  QLocalSocket *WaitForCompanionWindow(const QString &title);
  int WaitTries = 200;
  int WaitIntervalMs = 50;

  // The song block or the paths block to the companion; false without one.
  bool SendSongBlock();
  bool SendPathsBlock();
  // One frame to the connection; true when the whole frame was written. False for no data,
  // a connection that is closed or a write that does not finish in time.
  static bool SendBlock(QLocalSocket *window, qint32 id, std::span<const char> data);

  // Hands a song to the companion: fills the song block through FillSong, connects (which
  // sends the paths block through OnConnected) and sends the song block; true when it was
  // written. False at once when another hand-over is running, the program file does not
  // exist or FillSong fails. Without FillSong it only connects and answers true.
  bool HandOver(const TFillSongBlock &fillSong);

  QLocalSocket *CompanionWnd() const { return companion_; }
  QLocalSocket *PeerWnd() const { return peer_; }

  // Connect reached the companion (the main window fills and sends the paths block).
  TNotifyEvent OnConnected;

private:
  enum class LinkRole { Companion, Peer, Caller };

  QLocalSocket *ConnectTo(const QString &title, LinkRole role);
  void Attach(QLocalSocket *socket, LinkRole role);
  void ReadFrames(QLocalSocket *socket, LinkRole role, qint64 &skip);
  void DropCompanion();

  std::array<char, kSongBlockSize + kPathsBlockSize> TransmitBuffer{};
  QPointer<QLocalSocket> companion_;
  QPointer<QLocalSocket> peer_;
  QLocalServer *server_ = nullptr;
  bool handingOver_ = false;
};

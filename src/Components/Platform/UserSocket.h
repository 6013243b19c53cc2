#pragma once

// User-only local sockets: how one program of the user reaches another (a running copy of
// itself, a companion program) without letting anybody else in. A socket lies in a folder
// that only the user can enter, is created with user-only access, and each end checks that
// the process at the other end runs as the same user (SO_PEERCRED), so a socket of another
// user never gets a request and never hands one in.
//
//   QLocalServer server;
//   Platform::ListenUserOnly(server, Platform::UserSocketName("Name", folder));
//   while (QLocalSocket *peer = Platform::NextUserConnection(server)) { ... }
//
//   socket.connectToServer(name);  ...  if (!Platform::PeerIsThisUser(socket)) socket.abort();

#include <QString>

class QLocalServer;
class QLocalSocket;

namespace Platform {

// Name with every character but ASCII letters, digits, "-", "_", "{" and "}" replaced by
// "_": safe as a file name and as a socket name.
QString SafeLocalName(const QString &name);

// The socket for Name in Folder: Folder/<SafeLocalName(Name)>.socket. A socket path holds
// at most 107 bytes; a folder too deep for that gives a per-user, per-folder name in the
// shared socket folder instead (<SafeLocalName(Name)>-<uid>-<first 12 hex digits of the
// SHA-1 of the folder's absolute path>), where the peer checks still keep other users out.
// Empty for an empty folder.
QString UserSocketName(const QString &name, const QString &folder);

// $XDG_RUNTIME_DIR when it is a folder of this user that nobody else may enter; else
// Fallback, created when missing and narrowed to mode 0700. "/"-terminated; empty when
// neither is such a folder (a link, another user's folder, an empty fallback).
QString UserRuntimeFolder(const QString &fallback);

// True when the process at the other end of a connected socket runs as this user.
bool PeerIsThisUser(const QLocalSocket &socket);

// Listens under Name with user-only access. A name held by a socket that nobody answers on
// (left by a process that died) is taken over; one that answers is left alone (false).
bool ListenUserOnly(QLocalServer &server, const QString &name);

// The next pending connection from a process of this user (a child of the server), or
// nullptr when none is pending. Connections of other users are closed on the way.
QLocalSocket *NextUserConnection(QLocalServer &server);

} // namespace Platform
